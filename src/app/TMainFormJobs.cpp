// Whole-instrument jobs in the window: Read All and Write All, the progress of a transfer and
// the line that says how it ended.
#include <QAction>
#include <QEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QToolTip>
#include <functional>

#include "app/TAnchors.h"
#include "app/TMainForm.h"
#include "instrument/SequencerTables.h"
#include "lists/grid/CvInterceptors.h"

namespace {

const QColor kIncompleteColour(176, 0, 0);
const QColor kProgressColour(160, 210, 160);

// The end line runs along the status line up to the lights; beside a status text it says only
// what fits left of it.
constexpr int kEndLineLeft = 5;
constexpr int kEndLineRight = 420;

QString Text(const std::string& text) {
    return TStringGrid::ToDisplay(text);
}

// Calls back when a control is shown or hidden (whether or not its window is on screen), and
// lets a control show a longer tip than its hint.
class ControlWatch final : public QObject {
  public:
    ControlWatch(QObject* parent, std::function<void()> onChange,
                 std::function<QString(QObject*)> tipOf)
        : QObject(parent), onChange_(std::move(onChange)), tipOf_(std::move(tipOf)) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent) {
            onChange_();
        } else if (event->type() == QEvent::ToolTip) {
            const QString tip = tipOf_(watched);
            if (!tip.isEmpty()) {
                QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), tip,
                                   static_cast<QWidget*>(watched));
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    std::function<void()> onChange_;
    std::function<QString(QObject*)> tipOf_;
};

std::vector<int> AllPages() {
    std::vector<int> pages;
    for (int page = 0; instrument::TransferOfPage(page) != nullptr; ++page) pages.push_back(page);
    return pages;
}

QAction* JobAction(QWidget* window, const char* name, const char* caption,
                   const QKeySequence& shortcut) {
    auto* action = new QAction(QString::fromLatin1(caption), window);
    action->setObjectName(QString::fromLatin1(name));
    action->setShortcut(shortcut);
    action->setShortcutContext(Qt::WindowShortcut);
    window->addAction(action);
    return action;
}

}  // namespace

void TMainForm::CreateJobControls() {
    ReadAllAction = JobAction(this, "ReadAllAction", "Read All from Instrument",
                              QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R));
    WriteAllAction = JobAction(this, "WriteAllAction", "Write All to Instrument",
                               QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W));
    connect(ReadAllAction, &QAction::triggered, this, [this] { ReadAllActionExecute(); });
    connect(WriteAllAction, &QAction::triggered, this, [this] { WriteAllActionExecute(); });
    for (QWidget* control : std::initializer_list<QWidget*>{RetrieveButton, SendButton, PlantSG,
                                                            TrailerSG, SiteSG, BrakeSG, ExaminerSG,
                                                            CompanySG, AddressSG, FriendlySG}) {
        control->addActions({ReadAllAction, WriteAllAction});
        control->setContextMenuPolicy(Qt::ActionsContextMenu);
    }

    // Under the file buttons, in the strip the cover leaves free at the foot of the panel.
    TransferProgress = new QProgressBar(ControlPanel);
    TransferProgress->setObjectName(QStringLiteral("TransferProgress"));
    TransferProgress->setGeometry(DefaultAllButton->x(), DefaultAllButton->geometry().bottom() + 6,
                                  DefaultAllButton->width(), 14);
    TransferProgress->setFormat(QStringLiteral("%v of %m"));
    TransferProgress->setAlignment(Qt::AlignCenter);
    TransferProgress->setFont(ActivityLabel->font());
    TransferProgress->setToolTip(QStringLiteral("Entries moved of the entries to move"));
    // A light bar, so that the count written across it stays readable where it is filled.
    QPalette palette = TransferProgress->palette();
    palette.setColor(QPalette::Highlight, kProgressColour);
    palette.setColor(QPalette::HighlightedText, Qt::black);
    TransferProgress->setPalette(palette);
    TransferProgress->hide();
    TransferProgress->stackUnder(CoverPanel);  // no job runs while the cover is up

    TransferLabel = new QLabel(this);
    TransferLabel->setObjectName(QStringLiteral("TransferLabel"));
    TransferLabel->setFont(ActivityLabel->font());
    TransferLabel->setGeometry(kEndLineLeft, ActivityLabel->y(), kEndLineRight - kEndLineLeft,
                               ActivityLabel->height());
    TransferLabel->hide();
    TransferLabel->lower();
    anchors_->Anchor(TransferLabel, Qt::LeftEdge | Qt::BottomEdge);

    Conversation.OnTransferStarted = {this, &TMainForm::JobStarted};
    Conversation.OnTransferEnded = {this, &TMainForm::JobEnded};
    Conversation.OnEntryStored = [this](int, int) {
        if (jobRunning_) TransferProgress->setValue(Conversation.JobEntriesDone());
    };

    // The Read and Write buttons name the jobs in their tips; their hints stay as they are.
    auto* watch = new ControlWatch(
        this,
        [this] {
            UpdateJobActions();
            LayOutEndLine();
        },
        [this](QObject* watched) -> QString {
            const QAction* job = watched == RetrieveButton ? ReadAllAction
                                 : watched == SendButton   ? WriteAllAction
                                                           : nullptr;
            if (job == nullptr) return {};
            return static_cast<QWidget*>(watched)->toolTip() +
                   QStringLiteral("\nAll lists: right-click, or %1")
                       .arg(job->shortcut().toString(QKeySequence::NativeText));
        });
    for (QObject* watched : {static_cast<QObject*>(CoverPanel),
                             static_cast<QObject*>(ActivityLabel),
                             static_cast<QObject*>(RetrieveButton),
                             static_cast<QObject*>(SendButton)})
        watched->installEventFilter(watch);
    UpdateJobActions();
}

// Usable exactly when Read and Write are: with an instrument identified, the cover lifted.
void TMainForm::UpdateJobActions() {
    const bool usable = CoverPanel->isHidden();
    ReadAllAction->setEnabled(usable);
    WriteAllAction->setEnabled(usable);
}

void TMainForm::ReadAllActionExecute() {
    StartJob(AllPages(), false);
}

void TMainForm::WriteAllActionExecute() {
    StartJob(AllPages(), true);
}

bool TMainForm::StartJob(const std::vector<int>& pages, bool write) {
    startingJob_ = true;
    const bool started = Conversation.StartTransfers(pages, write);
    startingJob_ = false;
    return started;
}

void TMainForm::JobStarted(int page, bool write) {
    // The later pages of a job go on under the job's own line.
    if (jobRunning_) return;
    jobRunning_ = true;
    const std::vector<int>& pages = Conversation.JobPages();
    lastOutcome_ = {};
    lastOutcome_.Write = write;
    lastOutcome_.Lists = pages.size() == 1 ? TabbedNotebook1->tabText(page).toStdString()
                                           : std::string("all lists");
    lastOutcome_.Serial = SerialText();
    TransferProgress->setRange(0, Conversation.JobEntriesTotal());
    TransferProgress->setValue(0);
    TransferProgress->show();
    // The line of a transfer that this very start replaced stays, so that it is seen.
    if (!keepEndLine_) TransferLabel->hide();
    keepEndLine_ = false;
}

void TMainForm::JobEnded(instrument::TransferEnd end) {
    jobRunning_ = false;
    keepEndLine_ = startingJob_ && end == instrument::TransferEnd::Replaced;
    lastOutcome_.End = end;
    lastOutcome_.Done = Conversation.JobEntriesDone();
    lastOutcome_.Total = Conversation.JobEntriesTotal();
    TransferProgress->hide();
    QPalette palette = TransferLabel->palette();
    palette.setColor(QPalette::WindowText, end == instrument::TransferEnd::Complete
                                               ? Qt::black
                                               : kIncompleteColour);
    TransferLabel->setPalette(palette);
    TransferLabel->setToolTip(Text(instrument::TransferEndLine(lastOutcome_)));
    TransferLabel->show();
    LayOutEndLine();
}

// The whole sentence where the status line is free; beside a status text, the few words that fit
// left of it.
void TMainForm::LayOutEndLine() {
    const bool brief = !ActivityLabel->isHidden();
    TransferLabel->setText(Text(brief ? instrument::TransferEndBrief(lastOutcome_)
                                      : instrument::TransferEndLine(lastOutcome_)));
}
