#include "app/TTabbedNotebook.h"

#include <QProxyStyle>
#include <QTabBar>

namespace {

// The platform style with less room around a tab's caption.
class TightTabStyle : public QProxyStyle {
  public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override {
        if (metric == PM_TabBarTabHSpace) return 10;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

// Tabs of one fixed height, whatever the style would add above and below the caption.
class TTabRow : public QTabBar {
  public:
    using QTabBar::QTabBar;

  protected:
    QSize tabSizeHint(int index) const override {
        QSize size = QTabBar::tabSizeHint(index);
        size.setHeight(TTabbedNotebook::kTabRowHeight);
        return size;
    }
};

}  // namespace

TTabbedNotebook::TTabbedNotebook(QWidget* parent) : QTabWidget(parent) {
    auto* bar = new TTabRow(this);
    auto* style = new TightTabStyle();
    style->setParent(bar);
    bar->setStyle(style);
    setTabBar(bar);
    setUsesScrollButtons(false);
    setElideMode(Qt::ElideNone);
}
