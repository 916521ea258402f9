/*
 * Drives the list grids of a shown window with real key and clipboard events: what typing and
 * pasting leave in a cell, which grids keep an editor open, how marked entries are painted, and
 * how characters beyond eight bits are treated. GridTest identifies an instrument and waits for
 * the window to be exposed. FocusCell then places the keyboard, and each test reads back Cell, the
 * in-place editor, CorruptBits or pixels grabbed by CellColour.
 */
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>

#include "MainFormFixture.h"
#include "lists/grid/CvInterceptors.h"
#include "support/QtWaitUntil.h"

namespace {

// Compared exactly with grabbed pixels, so this must match the grid's painting colour to the last
// unit.
const QColor kHighlight(255, 192, 128);

// The colour of a cell's blank right-hand part as the grid draws it now.
QColor CellColour(TStringGrid* grid, int row) {
    const QImage image = grid->viewport()->grab().toImage();
    const QRect cell = grid->visualRect(grid->model()->index(row, 0));
    // The point is 120 px right of the cell's left edge at mid-height, meant to lie past the
    // cell's text, where only the background shows.
    return image.pixelColor(cell.left() + 120, cell.center().y());
}

}  // namespace

class GridTest : public MainFormTest {
  protected:
    void SetUp() override {
        MainFormTest::SetUp();
        Identify("A1234");
        form->show();
        // Focus changes and pixel grabs need a mapped window, so SetUp waits for exposure.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }

    // Puts the keyboard in `grid` on `row`, with its editor open when the grid keeps it open.
    void FocusCell(TStringGrid* grid, int page, int row) {
        form->TabbedNotebook1->setCurrentIndex(page);
        // Without activating the window, setFocus may not give the grid the keyboard.
        form->activateWindow();
        grid->setFocus();
        grid->setCurrentCell(row, 0);
        // Grids that keep their editor open move focus into it, so either condition counts as
        // placed.
        ASSERT_TRUE(QtWaitUntil([grid] { return grid->hasFocus() || grid->InplaceEditor(); }));
    }

    QLineEdit* Editor(TStringGrid* grid) { return qobject_cast<QLineEdit*>(grid->InplaceEditor()); }
};

TEST_F(GridTest, TypingStartsAnEditThatStoresEveryChangeAndSwallowsBang) {
    TStringGrid* grid = form->PlantSG;
    FocusCell(grid, 0, 2);
    ASSERT_EQ(Editor(grid), nullptr);  // the vehicle grid opens its editor only on demand

    QTest::keyClicks(grid, "!");
    EXPECT_EQ(Editor(grid), nullptr);
    // A lone bang opens no editor and leaves the padded default text.
    EXPECT_EQ(grid->Cell(2), "Plant 3         ");

    QTest::keyClicks(grid, "X");
    QLineEdit* editor = Editor(grid);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(grid->TextBeforeEdit(), "Plant 3         ");
    QTest::keyClicks(editor, "Y!Z");
    EXPECT_EQ(editor->text(), "XYZ");
    EXPECT_EQ(grid->Cell(2), "XYZ");  // each change reaches the cell at once, uncut
    QTest::keyClicks(editor, "0123456789abcdefgh");
    // 3 + 18 = 21 characters: while editing, nothing is cut to the 16-character width.
    EXPECT_EQ(grid->Cell(2).size(), 21u);
}

TEST_F(GridTest, AKeyBringingSeveralCharactersLosesOnlyTheBang) {
    // Compose sequences and keyboard macros can deliver more than one character in one key.
    const auto press = [](QWidget* target, const QString& text) {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
        QApplication::sendEvent(target, &key);
    };
    TStringGrid* grid = form->PlantSG;
    FocusCell(grid, 0, 3);
    press(grid, "!!");
    EXPECT_EQ(Editor(grid), nullptr);
    EXPECT_EQ(grid->Cell(3), "Plant 4         ");
    // The first key replaces the old text: "a!b" opens an editor holding "ab".
    press(grid, "a!b");
    ASSERT_NE(Editor(grid), nullptr);
    EXPECT_EQ(grid->Cell(3), "ab");
    // In the editor the bangs are dropped and the rest is appended: "ab" + "cd".
    press(Editor(grid), "!c!d");
    EXPECT_EQ(grid->Cell(3), "abcd");
}

TEST_F(GridTest, GridsOtherThanVehiclesKeepTheirEditorOpen) {
    FocusCell(form->SiteSG, 2, 1);
    QLineEdit* editor = Editor(form->SiteSG);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), "Wet tarmac      ");
    EXPECT_EQ(form->ActiveControl(), form->SiteSG);  // the editor reports its grid
    editor->selectAll();
    // After selectAll, "Ice!" replaces the padded text and stores "Ice", without padding.
    QTest::keyClicks(editor, "Ice!");
    EXPECT_EQ(form->SiteSG->Cell(1), "Ice");
    QTest::keyClick(editor, Qt::Key_Down);
    ASSERT_TRUE(
        QtWaitUntil([&] { return form->SiteSG->currentRow() == 2 && Editor(form->SiteSG); }));
    EXPECT_EQ(Editor(form->SiteSG)->text(), "Loose gravel    ");
}

TEST_F(GridTest, PastingCleansTheClipboardFirst) {
    FocusCell(form->TrailerSG, 1, 0);
    QLineEdit* editor = Editor(form->TrailerSG);
    ASSERT_NE(editor, nullptr);
    QClipboard* clipboard = QGuiApplication::clipboard();

    clipboard->setText("T!1\r\nX");
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
    // The clipboard itself is rewritten: the bang, CR and LF each become a space, so "T!1\r\nX"
    // becomes "T 1  X".
    EXPECT_EQ(clipboard->text(), "T 1  X");
    EXPECT_EQ(form->TrailerSG->Cell(0), "T 1  X");

    clipboard->setText(QString::fromUtf8("a\tb!\u20ac"));  // the euro sign has no 8-bit code
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_Insert, Qt::ShiftModifier);
    // The tab, the bang and the euro sign each become a space, giving five characters.
    EXPECT_EQ(clipboard->text(), "a b  ");
    EXPECT_EQ(form->TrailerSG->Cell(0), "a b  ");

    // Every key the platform pastes with (some keyboards have a Paste key) cleans first.
    for (const QKeySequence& keys : QKeySequence::keyBindings(QKeySequence::Paste)) {
        clipboard->setText("p!q");
        editor->selectAll();
        // Only the first key combination of each binding is pressed.
        const QKeyCombination key = keys[0];
        QTest::keyClick(editor, key.key(), key.keyboardModifiers());
        EXPECT_EQ(form->TrailerSG->Cell(0), "p q") << keys.toString().toStdString();
    }

    // Outside the grids the clipboard is left alone.
    clipboard->setText("keep!");
    form->SerialEB->setFocus();
    ASSERT_TRUE(QtWaitUntil([&] { return form->SerialEB->hasFocus(); }));
    QTest::keyClick(form->SerialEB, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), "keep!");
}

TEST_F(GridTest, MarkedEntriesArePaintedInTheHighlightUntilEdited) {
    TStringGrid* grid = form->PlantSG;
    // The stored bang becomes a space and entry 1 of list 0 is marked, which sets the highlight.
    form->StoreEntry(*grid, 0, 1, "Pla!nt 2        ");
    EXPECT_EQ(grid->Cell(1), "Pla nt 2        ");
    EXPECT_EQ(CellColour(grid, 1), kHighlight);
    EXPECT_NE(CellColour(grid, 0), kHighlight);
    EXPECT_NE(CellColour(grid, 2), kHighlight);

    FocusCell(grid, 0, 1);  // selected and focused, still highlighted
    EXPECT_EQ(CellColour(grid, 1), kHighlight);

    QTest::keyClick(grid, Qt::Key_F2);
    QLineEdit* editor = Editor(grid);
    ASSERT_NE(editor, nullptr);
    editor->end(false);
    // Any edit clears the mark, and returning to the old text does not set it again.
    QTest::keyClicks(editor, "x");
    EXPECT_FALSE(form->CorruptBits.IsSet(0, 1));
    QTest::keyClick(editor, Qt::Key_Backspace);  // back to the text as it was: stays unmarked
    EXPECT_FALSE(form->CorruptBits.IsSet(0, 1));
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(QtWaitUntil([&] { return Editor(grid) == nullptr; }));
    // The highlight is gone once the editor closes.
    EXPECT_NE(CellColour(grid, 1), kHighlight);
}

TEST_F(GridTest, CharactersBeyondEightBitsCountAsBad) {
    TStringGrid* grid = form->CompanySG;
    grid->item(0, 0)->setText(QString::fromUtf8("Caf\u00e9 \u20ac"));
    // é fits in eight bits and stays 0xE9; the euro sign is read back as byte 0x1A, giving six
    // bytes.
    EXPECT_EQ(grid->Cell(0), std::string("Caf\xe9 \x1a", 6));
    form->StoreEntry(*grid, 5, 0, grid->Cell(0));
    EXPECT_EQ(grid->item(0, 0)->text(), "Caf   ");
    // StoreEntry turns both é and 0x1A into spaces and marks entry 0 of list 5.
    EXPECT_TRUE(form->CorruptBits.IsSet(5, 0));
}
