#include "app/TRadioGroup.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QRadioButton>
#include <QVBoxLayout>

TRadioGroup::TRadioGroup(QWidget* parent) : QGroupBox(parent) {
    buttons_.setExclusive(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 4, 4, 4);
    layout->setSpacing(0);
    layout->addStretch();
    connect(&buttons_, &QButtonGroup::idClicked, this, [this](int) { OnClick(this); });
}

void TRadioGroup::SetItems(const QStringList& items) {
    const int checked = ItemIndex();
    for (QAbstractButton* button : buttons_.buttons()) {
        buttons_.removeButton(button);
        delete button;
    }
    items_ = items;
    auto* box = static_cast<QVBoxLayout*>(layout());
    // New buttons would come last in the window's tab order; they take the group's place in it.
    // (Tab order is set only from a control that takes focus, which the group itself does not.)
    const Qt::FocusPolicy policy = focusPolicy();
    setFocusPolicy(Qt::TabFocus);
    QWidget* before = this;
    for (int i = 0; i < items_.size(); ++i) {
        auto* button = new QRadioButton(items_[i], this);
        button->installEventFilter(this);
        buttons_.addButton(button, i);
        box->insertWidget(i, button);
        setTabOrder(before, button);
        before = button;
    }
    setFocusPolicy(policy);
    SetItemIndex(checked < items_.size() ? checked : -1);
}

void TRadioGroup::SetItemIndex(int index) {
    if (QAbstractButton* button = buttons_.button(index)) {
        button->setChecked(true);
        return;
    }
    // No item checked: an exclusive group needs its exclusiveness lifted to clear the check.
    if (QAbstractButton* checked = buttons_.checkedButton()) {
        buttons_.setExclusive(false);
        checked->setChecked(false);
        buttons_.setExclusive(true);
    }
}

void TRadioGroup::SetItemHint(int index, const QString& hint) {
    if (QAbstractButton* button = buttons_.button(index)) button->setToolTip(hint);
}

bool TRadioGroup::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return QGroupBox::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->modifiers() & ~Qt::KeypadModifier) return false;
    int step = 0;
    if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Left) step = -1;
    if (key->key() == Qt::Key_Down || key->key() == Qt::Key_Right) step = 1;
    auto* from = qobject_cast<QAbstractButton*>(watched);
    if (step == 0 || from == nullptr) return false;
    // The first and the last item stay put; nothing wraps round.
    if (QAbstractButton* to = buttons_.button(buttons_.id(from) + step)) {
        to->setFocus(Qt::OtherFocusReason);
        to->click();
    }
    return true;
}
