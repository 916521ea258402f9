// The job controls in the window without an instrument: where they are, that every text they can
// show fits, and that the Read and Write buttons keep their hints.
#include <QAction>
#include <QFontMetrics>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include "MainFormFixture.h"

namespace {

using instrument::TransferEnd;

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

    // Beside a status text the line keeps to the part of the status line left of it.
    form->ActivityLabel->show();
    EXPECT_LE(line->geometry().right(), form->ActivityLabel->x());
    EXPECT_LE(widestBrief, line->width());
    form->ActivityLabel->hide();
    EXPECT_EQ(line->width(), fullWidth);

    // The progress bar sits under the file buttons, inside the panel, and its count fits.
    QProgressBar* bar = form->TransferProgress;
    EXPECT_EQ(bar->parentWidget(), form->ControlPanel);
    EXPECT_GT(bar->y(), form->DefaultAllButton->geometry().bottom());
    EXPECT_LE(bar->geometry().bottom(), form->ControlPanel->height());
    EXPECT_LE(bar->geometry().right(), form->width() - form->ControlPanel->x());
    EXPECT_LE(TextWidth(bar, "214 of 214") + 8, bar->width());
}

TEST_F(MainFormTest, TheJobsAreOfferedWithoutChangingTheReadAndWriteButtons) {
    EXPECT_EQ(form->findChild<QAction*>("ReadAllAction"), form->ReadAllAction);
    EXPECT_EQ(form->findChild<QAction*>("WriteAllAction"), form->WriteAllAction);
    EXPECT_EQ(form->RetrieveButton->toolTip(), "Retrieve list from instrument");
    EXPECT_EQ(form->SendButton->toolTip(), "Send current list to instrument");
    EXPECT_EQ(form->RetrieveButton->contextMenuPolicy(), Qt::ActionsContextMenu);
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
