/*
 * Drives a real, shown TStringGrid through Qt events. It checks how cells map between std::string
 * bytes and QString, how the in-place editor reports edits to OnGetEditText and OnSetEditText, and
 * how OnDrawCell and OnKeyPress hook in. The fixture wires all three handlers to one Recorder
 * before showing the grid. It then makes row 1 current with the editor always shown and waits for
 * the editor, so each test begins with one edit already started on row 1, column 0.
 */
#include <gtest/gtest.h>

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QTest>
#include <algorithm>

#include "lists/grid/CvInterceptors.h"
#include "support/QtWaitUntil.h"

namespace {

// Keeps each handler call in order: the text an edit started from, every row and value the editor
// reported, and every row drawn.
struct Recorder {
    std::vector<std::string> started;
    std::vector<std::pair<int, std::string>> changed;
    std::vector<int> drawn;
    void GetEditText(TStringGrid*, int, int, std::string& value) { started.push_back(value); }
    void SetEditText(TStringGrid*, int, int row, const std::string& value) {
        changed.emplace_back(row, value);
    }
    void DrawCell(TStringGrid*, int, int row, QPainter&, const QRect&, QStyle::State) {
        drawn.push_back(row);
    }
};

class ListGridTest : public ::testing::Test {
  protected:
    void SetUp() override {
        grid.SetRowCount(4);
        grid.resize(180, 90);
        grid.OnGetEditText = {&recorder, &Recorder::GetEditText};
        grid.OnSetEditText = {&recorder, &Recorder::SetEditText};
        grid.OnDrawCell = {&recorder, &Recorder::DrawCell};
        grid.SetAlwaysShowEditor(true);
        grid.show();
        grid.activateWindow();
        grid.setFocus();
        // The editor may not exist yet when this call returns, so the fixture waits for it instead
        // of handing tests a null editor.
        grid.setCurrentCell(1, 0);
        ASSERT_TRUE(QtWaitUntil([this] { return Editor() != nullptr; }));
    }
    // Null until the grid's in-place editor exists and is a QLineEdit.
    QLineEdit* Editor() { return qobject_cast<QLineEdit*>(grid.InplaceEditor()); }

    TStringGrid grid;
    Recorder recorder;
};

}  // namespace

TEST_F(ListGridTest, CellsHoldEightBitTextAsLatin1) {
    // The explicit length of 5 keeps both high bytes. Each byte becomes the code point of the same
    // value, and reading the cell back gives the same five bytes.
    grid.SetCell(0, std::string("Caf\xe9\x7f", 5));
    EXPECT_EQ(grid.item(0, 0)->text(), QString::fromUtf8("Caf\u00e9\u007f"));
    EXPECT_EQ(grid.Cell(0), std::string("Caf\xe9\x7f", 5));
    // A character above 255 reads back as byte 0x1a, while one within 0 to 255 keeps its own byte.
    grid.item(0, 0)->setText(QString::fromUtf8("\u0141\u00ff"));
    EXPECT_EQ(grid.Cell(0), std::string("\x1a\xff", 2));  // never a printable stand-in
    grid.SetCell(9, "beyond");                            // no such row: nothing happens
    EXPECT_EQ(grid.RowCount(), 4);
}

TEST_F(ListGridTest, TheEditorStartsOnceAndFollowsOutsideChanges) {
    // SetUp's editor started exactly one edit, with the empty cell text.
    ASSERT_EQ(recorder.started, std::vector<std::string>{""});
    grid.SetTextBeforeEdit("before");
    QTest::keyClicks(Editor(), "ab");
    // Each key reports the whole new text of row 1, so two keys give two calls.
    EXPECT_EQ(recorder.changed, (std::vector<std::pair<int, std::string>>{{1, "a"}, {1, "ab"}}));
    EXPECT_EQ(grid.Cell(1), "ab");

    // A store into the row being edited updates the editor's text. It neither restarts the edit
    // nor reports a change, so the recorded start, TextBeforeEdit and the change count all stay as
    // they were.
    grid.SetCell(1, "from outside");  // e.g. a reply stored while the user edits
    EXPECT_EQ(Editor()->text(), "from outside");
    EXPECT_EQ(recorder.started.size(), 1u);  // not a new edit: where it started is kept
    EXPECT_EQ(grid.TextBeforeEdit(), "before");
    EXPECT_EQ(recorder.changed.size(), 2u);  // and not an edit by the user either
}

TEST_F(ListGridTest, ACharacterTheEntryCannotHoldLeavesTheCursorInPlace) {
    QTest::keyClicks(Editor(), "ab");
    Editor()->setCursorPosition(1);
    // L with stroke, which has no 8-bit code, then an x.
    QKeyEvent stroke(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier,
                     QString::fromUtf8("\u0141"));
    // The character with no 8-bit code is stored as 0x1a, yet the cursor still moves past it. So
    // the x lands after it, and the cursor ends at 3.
    QCoreApplication::sendEvent(Editor(), &stroke);
    QTest::keyClicks(Editor(), "x");
    EXPECT_EQ(grid.Cell(1), "a\x1axb");
    EXPECT_EQ(Editor()->text(), QString::fromLatin1("a\x1a"
                                                    "xb"));
    EXPECT_EQ(Editor()->cursorPosition(), 3);
}

TEST_F(ListGridTest, OwnerDrawRunsForEveryPaintedRowAndKeysPassWithoutAHandler) {
    recorder.drawn.clear();
    // Grabbing the viewport forces a paint. A row may be drawn more than once, so duplicates are
    // removed before the comparison.
    grid.viewport()->grab();
    std::sort(recorder.drawn.begin(), recorder.drawn.end());
    recorder.drawn.erase(std::unique(recorder.drawn.begin(), recorder.drawn.end()),
                         recorder.drawn.end());
    EXPECT_EQ(recorder.drawn, (std::vector<int>{0, 1, 2, 3}));

    // With no OnKeyPress handler set, even "!" reaches the cell.
    QTest::keyClicks(Editor(), "!");  // swallowing "!" is the window's rule, not the grid's
    EXPECT_EQ(grid.Cell(1), "!");
}

TEST_F(ListGridTest, ComposedTextPassesTheKeyFilterAndOtherWaysInAreClosed) {
    // Setting the key to QChar(0) drops it.
    grid.OnKeyPress = [](TStringGrid*, QChar& key) {
        if (key == QLatin1Char('!')) key = QChar(0);
    };
    QInputMethodEvent composed;
    // Committed input-method text also passes through OnKeyPress, so the "!" in "a!b" is dropped.
    // Drops and the context menu are also switched off in the editor.
    composed.setCommitString(QStringLiteral("a!b"));
    QCoreApplication::sendEvent(Editor(), &composed);
    EXPECT_EQ(Editor()->text(), "ab");
    EXPECT_EQ(grid.Cell(1), "ab");
    EXPECT_FALSE(Editor()->acceptDrops());
    EXPECT_EQ(Editor()->contextMenuPolicy(), Qt::NoContextMenu);
}
