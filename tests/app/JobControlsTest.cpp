// The job controls in the window without an instrument: where they are, that every text they can
// show fits, and that the Read and Write buttons keep their hints.
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QToolTip>
#include <QMenu>
#include <QTest>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include "MainFormFixture.h"
#include "lists/grid/CvInterceptors.h"
#include "support/QtWaitUntil.h"

namespace {

using instrument::TransferEnd;

// The actions of the menu that a right-click on `control` opens (the menu is closed again).
QList<QAction*> ContextMenuOf(QWidget* control) {
    QList<QAction*> shown;
    QTimer::singleShot(0, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            shown = menu->actions();
            menu->close();
        }
    });
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(5, 5), control->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(control, &click);
    return shown;
}

int TextWidth(const QWidget* control, const std::string& text) {
    return QFontMetrics(control->font()).horizontalAdvance(QString::fromLatin1(text.c_str()));
}

}  // namespace

TEST_F(MainFormTest, EveryEndLineFitsTheStatusLineAndItsBriefFormFitsBesideTheStatusText) {
    QLabel* line = form->TransferLabel;
    const QRect status(0, form->BottomBorderShape->y() + 1, form->width(),
                       form->height() - form->BottomBorderShape->y() - 1);
    EXPECT_TRUE(status.contains(line->geometry())) << line->geometry().y();
    const int fullWidth = line->width();
    EXPECT_LE(line->geometry().right(), form->LightsPanel->x());

    // The longest words each part can take: the longest page caption, a five-character number of
    // wide letters and digits, three-digit counts.
    std::vector<std::string> lists{"all lists"};
    for (int page = 0; page < form->TabbedNotebook1->count(); ++page)
        lists.push_back(form->TabbedNotebook1->tabText(page).toStdString());
    int widestBrief = 0;
    for (const bool write : {false, true})
        for (const TransferEnd end : {TransferEnd::Complete, TransferEnd::Replaced,
                                      TransferEnd::Silence, TransferEnd::Garbled,
                                      TransferEnd::LineLost})
            for (const std::string& listsMoved : lists) {
                const instrument::TransferOutcome outcome{write, listsMoved, "W8888", end, 213, 214};
                const std::string full = instrument::TransferEndLine(outcome);
                EXPECT_LE(TextWidth(line, full), fullWidth) << full;
                widestBrief =
                    std::max(widestBrief, TextWidth(line, instrument::TransferEndBrief(outcome)));
            }

    // Beside a status text only the few words are shown, and they end before it begins.
    EXPECT_LT(line->x() + widestBrief, form->ActivityLabel->x());
    // In the taller window the line goes down with the status line.
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    const int rowBefore = line->y();
    form->FormDblClick();
    EXPECT_GT(form->ActivityLabel->y(), rowBefore);
    EXPECT_EQ(line->y(), form->ActivityLabel->y());

    // The progress bar sits under the file buttons, inside the panel, and its count fits.
    QProgressBar* bar = form->TransferProgress;
    EXPECT_EQ(bar->parentWidget(), form->ControlPanel);
    EXPECT_GT(bar->y(), form->DefaultAllButton->geometry().bottom());
    EXPECT_LE(bar->geometry().bottom(), form->ControlPanel->height());
    EXPECT_LE(bar->geometry().right(), form->width() - form->ControlPanel->x());
    EXPECT_LE(TextWidth(bar, "214 of 214") + 8, bar->width());
}

TEST_F(MainFormTest, TheJobsAreOfferedWithoutChangingTheReadAndWriteButtons) {
    EXPECT_EQ(form->RetrieveButton->toolTip(), "Retrieve list from instrument");
    EXPECT_EQ(form->SendButton->toolTip(), "Send current list to instrument");
    // The tip shown over each button names its whole-instrument job: where it is and its key.
    Identify("A1234");
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    for (auto [button, key] : {std::pair{form->RetrieveButton, "Ctrl+Shift+R"},
                               std::pair{form->SendButton, "Ctrl+Shift+W"}}) {
        QHelpEvent hover(QEvent::ToolTip, QPoint(5, 5), button->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(button, &hover);
        const QString tip = QToolTip::text();
        EXPECT_TRUE(tip.startsWith(button->toolTip())) << tip.toStdString();
        EXPECT_TRUE(tip.contains("right-click")) << tip.toStdString();
        EXPECT_TRUE(tip.contains(key)) << tip.toStdString();
        QToolTip::hideText();
    }
    form->hide();
    Identify("");
    // Nothing to talk to: the jobs cannot start, and a trigger does nothing.
    EXPECT_FALSE(form->ReadAllAction->isEnabled());
    form->ReadAllAction->trigger();
    EXPECT_FALSE(form->Timer1->isActive());
    // They follow the cover: open with an instrument identified, shut while it is asked for.
    Identify("A1234");
    EXPECT_TRUE(form->ReadAllAction->isEnabled());
    EXPECT_TRUE(form->WriteAllAction->isEnabled());
    Identify("?####");
    EXPECT_FALSE(form->WriteAllAction->isEnabled());
}

TEST_F(MainFormTest, TheJobsAreInTheMenusOfTheButtonsAndTheListsAndOnTheirKeys) {
    Identify("A1234");
    form->show();
    QApplication::setActiveWindow(form.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    EXPECT_TRUE(ContextMenuOf(form->RetrieveButton).contains(form->ReadAllAction));
    EXPECT_TRUE(ContextMenuOf(form->SendButton).contains(form->WriteAllAction));
    // A right-click anywhere on a list, its cell editor included.
    const QList<QAction*> listMenu = ContextMenuOf(form->PlantSG->viewport());
    for (QAction* action : {form->ReadAllAction, form->WriteAllAction, form->ImportCsvAction,
                            form->ExportAllCsvAction, form->LoadAllFromInstrumentAction})
        EXPECT_TRUE(listMenu.contains(action)) << action->objectName().toStdString();
    form->TabbedNotebook1->setCurrentIndex(5);
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    form->CompanySG->setFocus();
    form->CompanySG->setCurrentCell(0, 0);
    ASSERT_TRUE(QtWaitUntil([&] { return form->CompanySG->InplaceEditor() != nullptr; }));
    QWidget* editor = form->CompanySG->InplaceEditor();
    EXPECT_TRUE(ContextMenuOf(editor).contains(form->ReadAllAction));
    EXPECT_TRUE(ContextMenuOf(form->LoadAllButton).contains(form->ImportCsvAction));
    EXPECT_TRUE(ContextMenuOf(form->SaveButton).contains(form->ExportListCsvAction));

    // The keys start the job from wherever the focus is in the window: a list, a button.
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    form->CompanySG->setFocus();
    QTest::keyClick(form->CompanySG, Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(form->Conversation.Transferring());
    EXPECT_EQ(form->Conversation.JobPages().size(), 7u);
    EXPECT_EQ(form->Step, 35);  // vehicles read first
    form->SetTimeButton->setFocus();
    QTest::keyClick(form->SetTimeButton, Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(form->Step, 30);  // vehicles written first
    EXPECT_EQ(form->Conversation.JobEntriesTotal(), 214);
}
