#pragma once

#include <QTabWidget>

// The notebook of the list pages. Its seven tabs run in one row of the window's own type, with
// less room around each caption than the platform style gives, so that every caption shows
// whole and no tab hides behind scroll arrows; the row is as tall as the window leaves it, so
// the panels below the tabs cover none of them.
class TTabbedNotebook : public QTabWidget {
    Q_OBJECT
  public:
    static constexpr int kTabRowHeight = 21;

    explicit TTabbedNotebook(QWidget* parent = nullptr);
};
