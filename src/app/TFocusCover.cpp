#include "app/TFocusCover.h"

#include <QEvent>
#include <QWidget>

TFocusCover::TFocusCover(QWidget* cover) : QObject(cover), cover_(cover) {
    cover_->installEventFilter(this);
    Apply();
}

bool TFocusCover::eventFilter(QObject* watched, QEvent* event) {
    // Sent when the cover itself is shown or hidden, also while its window is not on screen.
    if (watched == cover_ &&
        (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent))
        Apply();
    return QObject::eventFilter(watched, event);
}

void TFocusCover::Apply() {
    // Its own state, not whether the window is on screen: a minimised window still has a cover.
    const bool covering = !cover_->isHidden();
    if (covering == covering_) return;
    covering_ = covering;
    if (!covering) {
        for (const auto& [control, policy] : covered_)
            if (control != nullptr) control->setFocusPolicy(policy);
        covered_.clear();
        return;
    }
    QWidget* parent = cover_->parentWidget();
    if (parent == nullptr) return;
    // Siblings come in stacking order: those before the cover lie under it.
    for (QObject* child : parent->children()) {
        if (child == cover_) break;
        auto* control = qobject_cast<QWidget*>(child);
        if (control == nullptr || !cover_->geometry().contains(control->geometry())) continue;
        covered_.emplace_back(control, control->focusPolicy());
        control->setFocusPolicy(Qt::NoFocus);
        if (control->hasFocus()) control->clearFocus();
    }
}
