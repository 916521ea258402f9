// The window from the keyboard: Tab out of the grids, nothing reachable under the cover, the
// arrow keys in the COM list, and the port chosen at start from the last run.
#include <QApplication>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "MainFormFixture.h"
#include "app/TRadioGroup.h"
#include "lists/grid/CvInterceptors.h"
#include "support/QtWaitUntil.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace {

bool Within(const QWidget* control, const QWidget* widget) {
    return widget != nullptr && (widget == control || control->isAncestorOf(widget));
}

}  // namespace

// The window with COM3, COM4 and COM5 in its port table (and no port of this computer), its
// list refreshed only when a test asks.
class KeyboardTest : public MainFormTest {
  protected:
    void SetUp() override {
        for (int com : {3, 4, 5})
            std::filesystem::create_symlink("/dev/null",
                                            ports.Path() + "/COM" + std::to_string(com));
        MainFormTest::SetUp();
        Show();
    }

    void Show() {
        form->Timer2->stop();
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }

    QWidget* Focus() const { return QApplication::focusWidget(); }

    // The list rebuilt from the port table; its new items show once the event loop has run.
    void Refresh() {
        form->RefreshComPorts();
        ASSERT_TRUE(QtWaitUntil([&] {
            QAbstractButton* first = form->CommsRG->ItemButton(0);
            return first == nullptr || first->isVisible();
        }));
    }

    // The keyboard on the first port, as Tab leaves it: focused, not chosen.
    void FocusFirstPort() {
        form->CommsRG->ItemButton(0)->setFocus();
        ASSERT_EQ(Focus(), form->CommsRG->ItemButton(0));
    }

    TempDir ports;
    TempDir sysfs;
    ScopedEnv portsEnv{"ROSTERMATE_PORTS", ports.Path()};
    ScopedEnv sysfsEnv{"ROSTERMATE_SYSFS", sysfs.Path()};
};

TEST_F(KeyboardTest, TabAndShiftTabLeaveEveryGrid) {
    Identify("A1234");
    // The vehicle grid opens its editor only on demand, the trailer grid keeps it open.
    for (auto [grid, page] : {std::pair{form->PlantSG, 0}, std::pair{form->TrailerSG, 1}}) {
        const std::string name = grid->objectName().toStdString();
        form->TabbedNotebook1->setCurrentIndex(page);
        grid->setFocus();
        grid->setCurrentCell(5, 0);
        QTest::keyClicks(Focus(), "Q");  // an edit under way is kept, not lost, by Tab
        ASSERT_TRUE(Within(grid, Focus())) << name;
        QTest::keyClick(Focus(), Qt::Key_Tab);
        EXPECT_EQ(Focus(), form->SetTimeButton) << name;
        EXPECT_EQ(grid->currentRow(), 5) << name;
        EXPECT_EQ(grid->Cell(5).substr(0, 1), "Q") << name;

        grid->setFocus();
        ASSERT_TRUE(QtWaitUntil([&] { return Within(grid, Focus()); })) << name;
        QTest::keyClick(Focus(), Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(Focus(), form->TabbedNotebook1->tabBar()) << name;
        EXPECT_EQ(grid->currentRow(), 5) << name;
    }
    // Control+Tab from a grid turns the page.
    form->TrailerSG->setFocus();
    ASSERT_TRUE(QtWaitUntil([&] { return Within(form->TrailerSG, Focus()); }));
    QTest::keyClick(Focus(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(form->TabbedNotebook1->currentIndex(), 2);
}

TEST_F(KeyboardTest, ControlsUnderTheCoverTakeNoFocus) {
    Refresh();
    const auto coveredButtons = [this] {
        return QList<QPushButton*>{
            form->SetTimeButton, form->RetrieveButton, form->SendButton,
            form->SaveButton,    form->SaveAllButton,  form->LoadButton,
            form->LoadAllButton, form->DefaultButton,  form->DefaultAllButton};
    };
    const QList<QPushButton*> covered = coveredButtons();
    // Round the whole tab order of the window without an instrument: the COM list, and no
    // button that cannot be seen.
    FocusFirstPort();
    for (int i = 0; i < 12; ++i) {
        QTest::keyClick(Focus(), Qt::Key_Tab);
        for (QPushButton* button : covered)
            ASSERT_NE(Focus(), button) << button->objectName().toStdString();
    }
    QTest::keyClick(Focus(), Qt::Key_Space);
    EXPECT_TRUE(messages.Messages().isEmpty()) << messages.Messages().join("|").toStdString();

    // Uncovered, they are in reach again; covered again, the one that had the focus lets go.
    Identify("A1234");
    for (QPushButton* button : covered) EXPECT_EQ(button->focusPolicy(), Qt::StrongFocus);
    form->SendButton->setFocus();
    ASSERT_TRUE(form->SendButton->hasFocus());
    Identify("?####");
    EXPECT_FALSE(form->SendButton->hasFocus());
    QTest::keyClick(form.get(), Qt::Key_Space);
    EXPECT_TRUE(messages.Messages().isEmpty()) << messages.Messages().join("|").toStdString();

    // Uncovered before the window is first shown (the lists opened from the command line).
    form = std::make_unique<TMainForm>();
    Identify("A1234");
    Show();
    for (QPushButton* button : coveredButtons()) EXPECT_EQ(button->focusPolicy(), Qt::StrongFocus);
}

TEST_F(KeyboardTest, ArrowKeysChooseAPortAndARefreshKeepsTheFocus) {
    Refresh();
    ASSERT_EQ(form->CommsRG->Items(), QStringList({" 3 ", " 4 ", " 5 "}));
    ASSERT_EQ(form->CommsRG->ItemIndex(), -1);
    FocusFirstPort();

    QTest::keyClick(Focus(), Qt::Key_Down);
    EXPECT_EQ(form->SelectedComNumber(), 4);
    EXPECT_TRUE(form->ConnectButton->isEnabled());
    QTest::keyClick(Focus(), Qt::Key_Down);
    QTest::keyClick(Focus(), Qt::Key_Down);
    EXPECT_EQ(form->SelectedComNumber(), 5);  // the last port stays chosen
    QTest::keyClick(Focus(), Qt::Key_Up);
    EXPECT_EQ(form->SelectedComNumber(), 4);
    EXPECT_EQ(Focus(), form->CommsRG->ItemButton(1));

    // The refresh every second must not throw the keyboard back to another item.
    form->RefreshComPorts();
    EXPECT_EQ(Focus(), form->CommsRG->ItemButton(1));
    QTest::keyClick(Focus(), Qt::Key_Up);
    EXPECT_EQ(form->SelectedComNumber(), 3);
    EXPECT_FALSE(form->SioComPort1.Open());

    // Tab goes on from the list to the buttons below it, not back to the top of the window.
    Identify("A1234");
    QTest::keyClick(Focus(), Qt::Key_Tab);
    EXPECT_EQ(Focus(), form->SetTimeButton);
}

TEST_F(KeyboardTest, ThePortThatLastAnsweredIsChosenAtStartButNotOpened) {
    TRememberedPort().Save(4);
    form = std::make_unique<TMainForm>();
    Show();
    Refresh();
    EXPECT_EQ(form->SelectedComNumber(), 4);
    EXPECT_TRUE(form->ConnectButton->isEnabled());
    EXPECT_FALSE(form->SioComPort1.Open());

    // Only once: a port that goes and comes back is not chosen again.
    std::filesystem::remove(ports.Path() + "/COM4");
    Refresh();
    EXPECT_EQ(form->SelectedComNumber(), 0);
    std::filesystem::create_symlink("/dev/null", ports.Path() + "/COM4");
    Refresh();
    EXPECT_EQ(form->SelectedComNumber(), 0);

    // A port kept from the last run that is not here now chooses nothing.
    TRememberedPort().Save(7);
    form = std::make_unique<TMainForm>();
    Show();
    Refresh();
    EXPECT_EQ(form->CommsRG->Items().size(), 3);
    EXPECT_EQ(form->SelectedComNumber(), 0);
    EXPECT_FALSE(form->ConnectButton->isEnabled());
}
