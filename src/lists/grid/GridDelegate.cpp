#include "lists/grid/GridDelegate.h"

#include <QKeyEvent>
#include <QPainter>

#include "lists/grid/CvInterceptors.h"
#include "lists/grid/InplaceEdit.h"

namespace {
constexpr int kTextInset = 2;
}

TGridDelegate::TGridDelegate(TStringGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

void TGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const {
    const QRect rect = option.rect;
    // The current cell of a grid that has the keyboard is drawn selected too: that is where
    // the focus shows.
    const bool selected = option.state.testFlag(QStyle::State_Selected) ||
                          option.state.testFlag(QStyle::State_HasFocus);
    const QPalette& palette = option.palette;
    painter->save();
    painter->fillRect(rect, selected ? palette.highlight() : palette.base());
    painter->setPen(selected ? palette.highlightedText().color() : palette.text().color());
    painter->setFont(option.font);
    painter->setClipRect(rect);
    painter->drawText(rect.adjusted(kTextInset, kTextInset, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                      index.data(Qt::DisplayRole).toString());
    painter->restore();

    painter->save();
    grid_->OnDrawCell(grid_, index.column(), index.row(), *painter, rect, option.state);
    painter->restore();
}

QWidget* TGridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const {
    auto* editor = new TInplaceEdit(grid_, parent);
    editor->setFont(option.font);
    const int row = index.row();
    connect(editor, &QLineEdit::textEdited, grid_,
            [grid = grid_, row](const QString& text) { grid->EditorChanged(row, text); });
    return editor;
}

void TGridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* edit = static_cast<TInplaceEdit*>(editor);
    if (!edit->Started()) {
        // Taking up the cell: the grid's event records where the edit started.
        edit->SetStarted();
        edit->setText(grid_->EditorStartText(index.row()));
        return;
    }
    // The cell changed while the editor is open: follow it unless it is the editor's own text
    // (which differs when the user typed a character the entry cannot hold). The cursor stays
    // where the user had it.
    const QString text = index.data(Qt::EditRole).toString();
    if (edit->text() == text) return;
    const int cursor = edit->cursorPosition();
    edit->setText(text);
    edit->setCursorPosition(cursor);
}

void TGridDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                 const QModelIndex& index) const {
    // Every change has been stored as it was typed; this only covers text the editor started
    // with when a handler changed it.
    const QString text = static_cast<TInplaceEdit*>(editor)->text();
    if (model->data(index, Qt::EditRole).toString() != text) model->setData(index, text);
}

void TGridDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                         const QModelIndex&) const {
    editor->setGeometry(option.rect);
}

bool TGridDelegate::eventFilter(QObject* editor, QEvent* event) {
    // Tab in the editor would otherwise move on to the next row and wrap round from the last to
    // the first, so that the keyboard could never leave the grid.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            auto* widget = static_cast<QWidget*>(editor);
            emit commitData(widget);
            emit closeEditor(widget, NoHint);
            grid_->TabOut(key);
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(editor, event);
}
