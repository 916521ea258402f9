// The window's size and the room its texts get, with the fonts this machine actually uses. Run
// once as it is and once more under a desktop scale factor of 2 (see CMakeLists.txt).
#include <QFontMetrics>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include "MainFormFixture.h"
#include "app/TRadioGroup.h"
#include "lists/grid/CvInterceptors.h"

namespace {

std::string Name(const QWidget* w) {
    return w->objectName().isEmpty() ? w->metaObject()->className() : w->objectName().toStdString();
}

// Controls that show text of their own, which a neighbouring text must not run into.
bool ShowsText(const QWidget* w) {
    return qobject_cast<const QLabel*>(w) != nullptr ||
           qobject_cast<const QAbstractButton*>(w) != nullptr ||
           qobject_cast<const QLineEdit*>(w) != nullptr;
}

}  // namespace

class WindowLayoutTest : public MainFormTest {
  protected:
    void SetUp() override {
        MainFormTest::SetUp();
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }

    // Every text the window shows now fits its control whole, and no text runs into another.
    void ExpectEveryTextWhole(const std::string& face) {
        ExpectFixedSize(face);
        for (QPushButton* button : form->findChildren<QPushButton*>())
            EXPECT_LE(button->sizeHint().width(), button->width())
                << face << ": " << Name(button) << " \"" << button->text().toStdString() << "\"";
        for (QRadioButton* item : form->CommsRG->findChildren<QRadioButton*>())
            EXPECT_LE(item->sizeHint().width(), item->width()) << face << ": COM item";
        for (QLabel* label : form->findChildren<QLabel*>()) {
            if (label->isHidden() || label->text().isEmpty()) continue;
            ExpectLabelWhole(label, face);
        }
    }

    void ExpectLabelWhole(QLabel* label, const std::string& face) {
        const std::string what =
            face + ": " + Name(label) + " \"" + label->text().toStdString() + "\"";
        EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()),
                  label->contentsRect().width())
            << what;
        const QRect inParent(QPoint(0, 0), label->parentWidget()->size());
        EXPECT_TRUE(inParent.contains(label->geometry())) << what;
        for (QObject* child : label->parentWidget()->children()) {
            auto* other = qobject_cast<QWidget*>(child);
            if (other == nullptr || other == label || other->isHidden() || !ShowsText(other))
                continue;
            EXPECT_FALSE(label->geometry().intersects(other->geometry()))
                << what << " runs into " << Name(other);
        }
    }

    void ExpectFixedSize(const std::string& when) {
        EXPECT_EQ(form->minimumSize(), form->size()) << when;
        EXPECT_EQ(form->maximumSize(), form->size()) << when;
    }
};

// In every face and on every page the window keeps its size and every caption shows whole.
TEST_F(WindowLayoutTest, EveryCaptionOfEveryFaceAndPageIsWhole) {
    QStringList items;
    for (const char* number : {"1", "33", "255"}) items << QStringLiteral(" %1 ").arg(number);
    form->CommsRG->SetItems(items);
    ExpectEveryTextWhole("no instrument");

    form->SerialEB->setText(QStringLiteral("?####"));
    form->BluetoothPanel->show();
    ExpectEveryTextWhole("Bluetooth search");
    form->BluetoothPanel->hide();

    // The instrument face with its details as an instrument reports them, every page in turn
    // (the file buttons take the page's caption).
    form->SerialEB->setText(QStringLiteral("A1234"));
    form->TypeLabel->setText(QStringLiteral("Brake tester 2B"));
    form->SoftVerLabel->setText(QStringLiteral("V2.31 2026-11-02"));
    form->CalibLabel->setText(QStringLiteral("Calibrate before:  31-Mar-2027"));
    for (int month = 1; month <= 12; ++month) {
        const QDateTime when(QDate(2026, month, 28), QTime(23, 58));
        form->TimeLabel->setText(QStringLiteral("Instrument time:  ") +
                                 QLocale().toString(when, QStringLiteral("dd-MMM-yyyy  hh:mm")));
        ExpectLabelWhole(form->TimeLabel, "instrument time");
    }
    QTabBar* tabs = form->TabbedNotebook1->tabBar();
    for (int page = 0; page < form->TabbedNotebook1->count(); ++page) {
        form->TabbedNotebook1->setCurrentIndex(page);
        const std::string face = "page " + std::to_string(page);
        ExpectEveryTextWhole(face);
        // The tab: its caption whole, the row inside the notebook, and no panel over it.
        const QRect tab = tabs->tabRect(page);
        EXPECT_GE(tab.width(), tabs->fontMetrics().horizontalAdvance(tabs->tabText(page))) << face;
        EXPECT_LE(tab.right(), form->TabbedNotebook1->width()) << face;
        const QRect onWindow(tabs->mapTo(form.get(), tab.topLeft()), tab.size());
        EXPECT_FALSE(onWindow.intersects(form->ControlPanel->geometry())) << face;
    }

    // The status line's own texts, and 16 characters in every grid.
    for (const char* status :
         {"Communicating with instrument", "Communicating with dongle",
          "Problem transmitting on COM255", "Driver (Examiner) IDs set to default",
          "Site Condition IDs loaded"}) {
        form->ActivityLabel->setText(QString::fromLatin1(status));
        form->ActivityLabel->show();
        ExpectLabelWhole(form->ActivityLabel, "status");
    }
    form->ActivityLabel->setText(TNoAnswerWatch::Message(255));
    ExpectLabelWhole(form->ActivityLabel, "status");
    for (TStringGrid* grid : form->findChildren<TStringGrid*>()) {
        const int text = grid->fontMetrics().horizontalAdvance(QString(16, QLatin1Char('W')));
        EXPECT_LE(text + 2, grid->viewport()->width()) << Name(grid);
    }
    const int serial = form->SerialEB->fontMetrics().horizontalAdvance(QStringLiteral("?####"));
    EXPECT_LE(serial + 4, form->SerialEB->width());
}

TEST_F(WindowLayoutTest, OpensOnTheScreenAndKeepsItsSizeInEachHeight) {
    // It opens with its title bar on the screen even where the screen is smaller than the
    // window (as the offscreen screen is at a scale factor of 2).
    const QRect screen = form->screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(form->frameGeometry().topLeft()))
        << form->frameGeometry().y() << " on a screen " << screen.height() << " high";
    form->SerialEB->setText(QStringLiteral("A1234"));

    // With the lists open, the strip of the status line beside its texts is the window's own
    // background, and a double-click there toggles the height.
    const QPoint strip(60, form->height() - 12);
    ASSERT_EQ(form->childAt(strip), nullptr);
    const int first = form->height();
    QTest::mouseDClick(form.get(), Qt::LeftButton, {}, strip);
    ExpectFixedSize("taller");
    const int second = form->height();
    EXPECT_GT(second, first);
    QTest::mouseDClick(form.get(), Qt::LeftButton, {}, QPoint(60, form->height() - 12));
    ExpectFixedSize("shorter again");
    EXPECT_LT(form->height(), second);
    EXPECT_EQ(form->width(), 466);
}
