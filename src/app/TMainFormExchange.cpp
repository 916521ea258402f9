// Lists in and out of the window beyond the instrument's own folder: the lists kept for another
// instrument, and spreadsheet (CSV) files.
#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include "app/MessageBox.h"
#include "app/TMainForm.h"
#include "app/UserChoice.h"
#include "base/ErrorInfo.h"
#include "lists/CsvImport.h"
#include "lists/EInstCode.h"
#include "lists/InstrumentFolder.h"
#include "lists/ListCsv.h"
#include "lists/ListFileIO.h"
#include "lists/StoredInstruments.h"
#include "lists/grid/CvInterceptors.h"

namespace {

// How many ignored rows and long entries a message names before it only counts the rest.
constexpr std::size_t kRowsNamed = 8;
// All six lists take at most some twenty kilobytes; a file far beyond that is no list of theirs,
// and reading one row by row costs a hundred times its size.
constexpr qint64 kLargestCsvKiB = 256;
// How much of an entry a question quotes: enough to know it by, not a page of it.
constexpr qsizetype kEntryQuoted = 40;

// Same display conversion as the grids, so exported and quoted entries match what the person sees.
QString Text(const std::string& text) {
    return TStringGrid::ToDisplay(text);
}
// An entry of 50 characters is quoted as its first 40 plus "...", 43 in all; 40 or fewer are
// quoted whole.
QString Beginning(const std::string& text) {
    const QString shown = Text(text);
    return shown.size() <= kEntryQuoted ? shown : shown.left(kEntryQuoted) + QStringLiteral("...");
}
// Path and PathBytes convert between the storage path's bytes and a QString by Qt's local
// file-name encoding, one the reverse of the other.
QString Path(const std::string& path) {
    return QFile::decodeName(path.c_str());
}
std::string PathBytes(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// Called only from catch blocks below, where DescribeCurrentException has an exception in flight;
// the message is the action and subject, then the error's kind, then its text.
QString FailureText(const char* what, const QString& subject) {
    const ErrorInfo error = DescribeCurrentException();
    return QString::fromLatin1(what) + subject + QStringLiteral(":\r\n") +
           QString::fromLatin1(error.kind) + QStringLiteral("\r\n") +
           QString::fromLocal8Bit(error.message);
}

QAction* ExchangeAction(QWidget* window, const char* name, const QString& caption) {
    // The window is the parent, so the action lives as long as the window does.
    auto* action = new QAction(caption, window);
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

QAction* Separator(QObject* parent) {
    auto* separator = new QAction(parent);
    separator->setSeparator(true);
    return separator;
}

}  // namespace

void TMainForm::CreateExchangeActions() {
    // The two one-list actions start with empty captions; UpdateExchangeActions at the end fills
    // them with the current page's name.
    LoadFromInstrumentAction = ExchangeAction(this, "LoadFromInstrumentAction", QString());
    LoadAllFromInstrumentAction = ExchangeAction(this, "LoadAllFromInstrumentAction",
                                                 QStringLiteral("Load All from Another Instrument..."));
    ExportListCsvAction = ExchangeAction(this, "ExportListCsvAction", QString());
    ExportAllCsvAction =
        ExchangeAction(this, "ExportAllCsvAction", QStringLiteral("Export All to CSV File..."));
    ImportCsvAction =
        ExchangeAction(this, "ImportCsvAction", QStringLiteral("Import from CSV File..."));
    connect(LoadFromInstrumentAction, &QAction::triggered, this, [this] { LoadFromInstrument(false); });
    connect(LoadAllFromInstrumentAction, &QAction::triggered, this,
            [this] { LoadFromInstrument(true); });
    connect(ExportListCsvAction, &QAction::triggered, this, [this] { ExportCsv(false); });
    connect(ExportAllCsvAction, &QAction::triggered, this, [this] { ExportCsv(true); });
    connect(ImportCsvAction, &QAction::triggered, this, [this] { ImportCsv(); });

    // The load and save actions become right-click menus on their buttons.
    const QList<QAction*> loads{LoadFromInstrumentAction, LoadAllFromInstrumentAction,
                                ImportCsvAction};
    const QList<QAction*> saves{ExportListCsvAction, ExportAllCsvAction};
    for (QPushButton* button : {LoadButton, LoadAllButton}) {
        button->addActions(loads);
        button->setContextMenuPolicy(Qt::ActionsContextMenu);
    }
    for (QPushButton* button : {SaveButton, SaveAllButton}) {
        button->addActions(saves);
        button->setContextMenuPolicy(Qt::ActionsContextMenu);
    }
    // Each grid gets its own separator but shares the save and load actions, so enabling or
    // renaming one action changes every menu it appears in.
    for (TStringGrid* grid : {PlantSG, TrailerSG, SiteSG, BrakeSG, ExaminerSG, CompanySG,
                              AddressSG, FriendlySG})
        grid->addActions(QList<QAction*>{Separator(this)} + saves + loads);
    connect(TabbedNotebook1, &QTabWidget::currentChanged, this, [this] { UpdateExchangeActions(); });
    // Runs once now so the captions and enabled states are right before the first tab change.
    UpdateExchangeActions();
}

// The one-list actions name the current page's list; the Bluetooth page has no file.
void TMainForm::UpdateExchangeActions() {
    const int page = TabbedNotebook1->currentIndex();
    // currentIndex is -1 when there is no page; that page and any page at or past kFileListCount
    // get the caption "List" and disabled actions.
    const bool fileList = page >= 0 && page < lists::kFileListCount;
    const QString caption = fileList ? TabbedNotebook1->tabText(page) : QStringLiteral("List");
    LoadFromInstrumentAction->setText(QStringLiteral("Load %1 from Another Instrument...").arg(caption));
    ExportListCsvAction->setText(QStringLiteral("Export %1 to CSV File...").arg(caption));
    LoadFromInstrumentAction->setEnabled(fileList);
    ExportListCsvAction->setEnabled(fileList);
}

// --- Another instrument's lists -----------------------------------------------------------------

void TMainForm::LoadFromInstrument(bool all) {
    const int page = TabbedNotebook1->currentIndex();
    // Loading every list ignores the page; loading one list needs the page to be a file list.
    if (!all && (page < 0 || page >= lists::kFileListCount)) return;
    if (StoragePath.empty()) {
        ShowMessage(QStringLiteral("No path set to save/load IDs"));
        return;
    }
    const std::vector<std::string> numbers = lists::StoredInstruments(StoragePath);
    if (numbers.empty()) {
        ShowMessage(QStringLiteral("No instrument's lists are stored in:\r\n") + Path(StoragePath));
        return;
    }
    const QString subject = all ? QStringLiteral("All") : TabbedNotebook1->tabText(page);
    UserChoiceRequest request;
    request.title = QStringLiteral("Load from Another Instrument");
    request.text = all ? QStringLiteral("Load all lists kept for instrument:")
                       : QStringLiteral("Load %1 kept for instrument:").arg(subject);
    for (const std::string& number : numbers) request.items << Text(number);
    // An empty answer means the choice was cancelled.
    const QString chosen = AskUser(request);
    if (chosen.isEmpty()) return;
    const std::string number = TStringGrid::FromDisplay(chosen);

    QStringList missing;
    try {
        const std::string folder = lists::InstrumentFolder(StoragePath, number);
        // With all set, the loop covers lists 0 to kFileListCount - 1; otherwise it runs once for
        // the current page.
        for (int list = all ? 0 : page; list <= (all ? lists::kFileListCount - 1 : page); ++list)
            if (!LoadListFrom(list, folder))
                missing << Text(FileStems[static_cast<std::size_t>(list)]);
    } catch (...) {
        // An exception stops the loop, and lists already loaded before it stay in their grids.
        ShowMessage(FailureText("Problem loading the lists of ", chosen));
        return;
    }
    // One message for all the files that are not there, not one box for each.
    if (!missing.isEmpty())
        ShowMessage(QStringLiteral("No ") + missing.join(QStringLiteral(", ")) +
                    QStringLiteral(" details stored for ") + chosen);
    // The status line appears even when some files were missing, after the message that names
    // them.
    ShowFileStatus(subject + QStringLiteral(" IDs loaded from ") + chosen);
}

// --- Spreadsheets -------------------------------------------------------------------------------

void TMainForm::ExportCsv(bool all) {
    const int page = TabbedNotebook1->currentIndex();
    if (!all && (page < 0 || page >= lists::kFileListCount)) return;
    const int first = all ? 0 : page;
    const int last = all ? lists::kFileListCount - 1 : page;
    // Suggested: the instrument's number (and the list) in the storage folder.
    const std::string number = lists::InstrumentNumber(SerialText());
    // The suggested name is the instrument number, or "lists" when there is none or it begins with
    // '_'; one list adds its stem, so number 12345 becomes "12345-" plus the stem.
    std::string name = number.empty() || number.front() == '_' ? std::string("lists") : number;
    if (!all) name += "-" + FileStems[static_cast<std::size_t>(page)];
    UserChoiceRequest request;
    request.kind = UserChoiceRequest::Kind::SaveFile;
    request.title = all ? QStringLiteral("Export All to CSV File")
                        : QStringLiteral("Export %1 to CSV File").arg(TabbedNotebook1->tabText(page));
    // StoragePath is joined directly to the name, so no separator is added here.
    request.path = Path(StoragePath + name + ".csv");
    const QString path = AskUser(request);
    if (path.isEmpty()) return;

    std::vector<lists::CsvEntry> entries;
    for (int list = first; list <= last; ++list) {
        const TStringGrid* grid = Grid(list);
        // Every row of each grid is written, each entry converted to display text and then UTF-8.
        for (int row = 0; row < grid->RowCount(); ++row)
            entries.push_back({list, row, Text(grid->Cell(row)).toUtf8().toStdString()});
    }
    try {
        lists::ReplaceFile(PathBytes(path), lists::FormatListCsv(entries));
    } catch (...) {
        ShowMessage(FailureText("Problem exporting to ", path));
        return;
    }
    ShowFileStatus((all ? QStringLiteral("All") : TabbedNotebook1->tabText(page)) +
                   QStringLiteral(" IDs exported"));
}

void TMainForm::ImportCsv() {
    UserChoiceRequest request;
    request.kind = UserChoiceRequest::Kind::OpenFile;
    request.title = QStringLiteral("Import from CSV File");
    request.path = Path(StoragePath);
    const QString path = AskUser(request);
    if (path.isEmpty()) return;
    const QFileInfo file(path);
    // A pipe or a device bearing the name could keep the window waiting for ever.
    if (file.exists() && !file.isFile()) {
        ShowMessage(QStringLiteral("Not imported: %1\r\nis not a file.").arg(path));
        return;
    }
    // The limit is 256 × 1024 = 262144 bytes; a path that does not exist has size 0 and passes on,
    // so its failure shows up as a read error below.
    if (file.size() > kLargestCsvKiB * 1024) {
        ShowMessage(QStringLiteral("Not imported: %1\r\nis larger than a CSV file of the lists can be "
                                   "(%2 KiB at the most).")
                        .arg(path)
                        .arg(kLargestCsvKiB));
        return;
    }

    lists::CsvImportPlan plan;
    try {
        std::vector<std::size_t> sizes;
        for (int list = 0; list < lists::kFileListCount; ++list)
            sizes.push_back(static_cast<std::size_t>(Grid(list)->RowCount()));
        // The whole file is planned against the current row counts before any grid changes, so a
        // read or parse failure leaves every list untouched.
        plan = lists::PlanCsvImport(lists::ReadWholeFile(PathBytes(path)), sizes);
    } catch (...) {
        ShowMessage(FailureText("Problem reading ", path));
        return;
    }
    auto place = [](const lists::CsvImportEntry& entry) {
        // Entry indexes start at 0 and are shown from 1, so entry 0 of a list reads as its name
        // followed by 1.
        return QStringLiteral("%1 %2").arg(
            Text(lists::CsvListNames()[static_cast<std::size_t>(entry.list)]),
            QString::number(entry.entry + 1));
    };
    // Entries too long for the instrument are cut to 16 characters: said first, and only with
    // the person's yes.
    if (!plan.tooLong.empty()) {
        QString text = QStringLiteral("%1 entries are longer than 16 characters and would be cut:")
                           .arg(plan.tooLong.size());
        // With 12 long entries, 8 are quoted and the text ends "... and 4 more".
        for (std::size_t i = 0; i < plan.tooLong.size() && i < kRowsNamed; ++i)
            text += QStringLiteral("\r\n%1: \"%2\" becomes \"%3\"")
                        .arg(place(plan.tooLong[i]), Beginning(plan.tooLong[i].text),
                             Text(lists::FitEntry(plan.tooLong[i].text)).trimmed());
        if (plan.tooLong.size() > kRowsNamed)
            text += QStringLiteral("\r\n... and %1 more").arg(plan.tooLong.size() - kRowsNamed);
        UserChoiceRequest confirm;
        confirm.kind = UserChoiceRequest::Kind::Confirm;
        confirm.title = QStringLiteral("Rostermate");
        confirm.text = text + QStringLiteral("\r\n\r\nImport them cut to 16 characters?");
        // Any answer but yes cancels the whole import, not only the long entries.
        if (AskUser(confirm) != kUserSaidYes) return;
    }

    const lists::CsvImportResult result = lists::ApplyCsvImport(
        plan, [this](int list) -> ListCells* { return Grid(list); }, CorruptBits);
    // Every list is repainted, not only the file lists, so changes made through the ListCells
    // interface become visible.
    for (int list = 0; list < lists::kListCount; ++list) Grid(list)->viewport()->update();
    QString text = QStringLiteral("Imported from %1:\r\n%2 entries taken, %3 marked, %4 ignored")
                       .arg(path)
                       .arg(result.taken)
                       .arg(result.marked)
                       .arg(plan.ignored.size());
    if (result.marked > 0)
        text += QStringLiteral("\r\nMarked entries had characters the instrument cannot hold; "
                               "they are highlighted and those characters replaced by spaces.");
    // Ignored rows are named up to the same limit of 8, each with the reason the plan gave,
    // decoded as UTF-8.
    for (std::size_t i = 0; i < plan.ignored.size() && i < kRowsNamed; ++i)
        text += QStringLiteral("\r\nRow %1 ignored: %2")
                    .arg(plan.ignored[i].row)
                    .arg(QString::fromUtf8(plan.ignored[i].reason));
    if (plan.ignored.size() > kRowsNamed)
        text += QStringLiteral("\r\n... and %1 more rows ignored").arg(plan.ignored.size() - kRowsNamed);
    ShowMessage(text);
}
