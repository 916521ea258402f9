#pragma once

#include <QObject>
#include <QPointer>
#include <utility>
#include <vector>

class QWidget;

// Keeps the keyboard away from the controls a cover panel lies over, while the cover shows:
// they take no focus (so Tab passes them by and Space cannot press a button nobody can see),
// and one that had the focus when the cover came gives it up. They get their own focus back
// when the cover goes. The controls are the cover's siblings below it whose whole area it hides.
class TFocusCover : public QObject {
    Q_OBJECT
  public:
    explicit TFocusCover(QWidget* cover);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Apply();

    QWidget* cover_;
    bool covering_ = false;
    std::vector<std::pair<QPointer<QWidget>, Qt::FocusPolicy>> covered_;  // and their own policies
};
