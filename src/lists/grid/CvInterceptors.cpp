/*
 * Implements the list grid: a single-column table that stores 8-bit entry text, shows it as
 * Latin-1 and routes typing, editing and Tab through the window's events. Typed characters pass
 * OnKeyPress one at a time in FilterTypedText before the table or its editor sees them. Editor
 * changes come back through EditorChanged, which stores the cell and then raises OnSetEditText,
 * while EditorStartText lets OnGetEditText change the text an editor opens with. With
 * alwaysShowEditor_ set, a new current cell or the grid gaining focus reopens the editor. Entry
 * text survives ToDisplay followed by FromDisplay unchanged, since each byte maps to one Latin-1
 * code point.
 */
#include "lists/grid/CvInterceptors.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>

#include "lists/grid/GridDelegate.h"

namespace {

constexpr int kColumnWidth = 180;
constexpr int kRowHeight = 18;
// Stands for a character the 8-bit entry text cannot hold: a control character, so it is bad.
constexpr char kUnrepresentable = '\x1A';

}  // namespace

TStringGrid::TStringGrid(QWidget* parent) : QTableWidget(parent) {
    setColumnCount(1);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    horizontalHeader()->setMinimumSectionSize(1);
    setColumnWidth(0, kColumnWidth);
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(kRowHeight);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    setFrameShape(QFrame::NoFrame);
    setShowGrid(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    // The delegate paints cells, creates the in-place editor and takes Tab from it; parented to
    // the grid, it goes when the grid goes.
    setItemDelegate(new TGridDelegate(this));
    // Tab and Shift+Tab are not used to move between cells.
    setTabKeyNavigation(false);
}

void TStringGrid::SetRowCount(int rows) {
    setRowCount(rows);
    // Each row added here gets an item, so later lookups find one; rows that already had items
    // keep their text.
    for (int row = 0; row < rows; ++row)
        if (item(row, 0) == nullptr) setItem(row, 0, new QTableWidgetItem());
}

std::string TStringGrid::Cell(int row) const {
    const QTableWidgetItem* cell = item(row, 0);
    return cell != nullptr ? FromDisplay(cell->text()) : std::string();
}

void TStringGrid::SetCell(int row, const std::string& text) {
    // Rows outside the grid are ignored without error.
    if (row < 0 || row >= rowCount()) return;
    QTableWidgetItem* cell = item(row, 0);
    if (cell == nullptr) setItem(row, 0, cell = new QTableWidgetItem());
    cell->setText(ToDisplay(text));
}

QString TStringGrid::ToDisplay(const std::string& text) {
    // Each byte becomes the code point of the same value, so bytes 0x80 to 0xFF show as Latin-1
    // characters.
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

std::string TStringGrid::FromDisplay(const QString& text) {
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(text.size()));
    for (const QChar c : text)
        bytes += c.unicode() <= 0xFF ? static_cast<char>(c.unicode()) : kUnrepresentable;
    return bytes;
}

QWidget* TStringGrid::InplaceEditor() const {
    // While editing, the view holds the open editor as the current index's widget.
    return state() == EditingState ? indexWidget(currentIndex()) : nullptr;
}

void TStringGrid::TabOut(QKeyEvent* event) {
    if (event->modifiers().testFlag(Qt::ControlModifier)) {
        // Not the grid's key: it goes on to the controls around it.
        QKeyEvent copy(event->type(), event->key(), event->modifiers());
        QCoreApplication::sendEvent(this, &copy);
        return;
    }
    const bool next =
        event->key() == Qt::Key_Tab && !event->modifiers().testFlag(Qt::ShiftModifier);
    // Along the window's tab order from the grid itself: its editor and scroll bars, wherever
    // they stand in that order, are passed over.
    const auto step = [next](QWidget* w) {
        return next ? w->nextInFocusChain() : w->previousInFocusChain();
    };
    // The walk stops on coming back round to the grid or at a break in the chain; when no control
    // qualifies, the focus stays where it was.
    for (QWidget* w = step(this); w != nullptr && w != this; w = step(w)) {
        // The grid's own children, controls that hand their focus to a proxy, and separate windows
        // are passed over.
        if (isAncestorOf(w) || w->focusProxy() != nullptr || w->isWindow()) continue;
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(window())) {
            w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return;
        }
    }
}

QString TStringGrid::FilterTypedText(const QString& text) {
    QString kept;
    for (QChar key : text) {
        // The handler may change `key` in place: a null result drops it, and any other value
        // replaces the typed character.
        OnKeyPress(this, key);
        if (!key.isNull()) kept += key;
    }
    return kept;
}

void TStringGrid::FilterKeyEvent(QKeyEvent* event, const std::function<void(QKeyEvent*)>& handOn) {
    const QString text = event->text();
    const QString kept = FilterTypedText(text);
    // When nothing was swallowed or changed, the original event goes on with all its details.
    if (kept == text) {
        handOn(event);
        return;
    }
    // Accepted, so that a key whose text was wholly swallowed does not go on to the grid's parent.
    event->accept();
    if (kept.isEmpty()) return;
    // A key that brings several characters at once (a compose sequence, a keyboard macro)
    // goes on with the swallowed ones taken out.
    QKeyEvent filtered(event->type(), event->key(), event->modifiers(), kept, event->isAutoRepeat(),
                       static_cast<quint16>(event->count()));
    handOn(&filtered);
    // The original event takes the filtered copy's acceptance, so it goes on to the parent only if
    // the handler left the copy ignored.
    event->setAccepted(filtered.isAccepted());
}

void TStringGrid::EditorChanged(int row, const QString& text) {
    // The cell is set before the event fires, so a handler reading Cell(row) sees the new text,
    // with kUnrepresentable wherever a character above U+00FF was typed.
    const std::string entry = FromDisplay(text);
    SetCell(row, entry);
    OnSetEditText(this, 0, row, entry);
}

QString TStringGrid::EditorStartText(int row) {
    std::string text = Cell(row);
    // The handler may replace the text before the editor shows it.
    OnGetEditText(this, 0, row, text);
    return ToDisplay(text);
}

void TStringGrid::keyPressEvent(QKeyEvent* event) {
    FilterKeyEvent(event, [this](QKeyEvent* e) { QTableWidget::keyPressEvent(e); });
}

void TStringGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    // The base runs first, so currentIndex() is already the new cell.
    QTableWidget::currentChanged(current, previous);
    OpenEditorIfWanted();
}

void TStringGrid::focusInEvent(QFocusEvent* event) {
    QTableWidget::focusInEvent(event);
    OpenEditorIfWanted();
}

void TStringGrid::OpenEditorIfWanted() {
    const QModelIndex current = currentIndex();
    // The state check keeps an open editor from being opened again; while the editor holds the
    // focus the grid itself does not, so no second editor opens.
    if (alwaysShowEditor_ && current.isValid() && hasFocus() && state() != EditingState)
        edit(current);
}
