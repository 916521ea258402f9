// The ID lists in the window: defaults, marks and their drawing, editing, the storage folder
// and the six file buttons.
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include "app/MessageBox.h"
#include "app/TMainForm.h"
#include "base/ErrorInfo.h"
#include "lists/EInstCode.h"
#include "lists/EStorePath.h"
#include "lists/InstrumentFolder.h"
#include "lists/ListFile.h"
#include "lists/ListFileIO.h"
#include "lists/grid/CvInterceptors.h"

namespace {

// The fill behind every row whose CorruptBits mark is set, so that marked entries stand out in
// AnySGDrawCell.
const QColor kHighlightColour(255, 192, 128);
constexpr int kTextInset = 2;

QString Path(const std::string& path) {
    return QFile::decodeName(path.c_str());
}
QString Text(const std::string& text) {
    return TStringGrid::ToDisplay(text);
}

// The hourglass for as long as a file action runs, whichever way it ends.
struct BusyCursor {
    // Being a local object, the destructor restores the cursor even when the handler throws or
    // returns early; copying is deleted so that each override is matched by exactly one restore.
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

}  // namespace

void TMainForm::BuildLists() {
    ListNames = lists::BuildListNames();
    FileStems = lists::BuildFileStems();
    DefaultLists = lists::BuildDefaultLists();
}

// Each grid is first given exactly as many rows as it has default entries, so the copy below fills
// every row; this covers all kListCount lists, not only those kept in files.
void TMainForm::FillGridsWithDefaults() {
    for (int list = 0; list < lists::kListCount; ++list) {
        const auto& defaults = DefaultLists[static_cast<std::size_t>(list)];
        Grid(list)->SetRowCount(static_cast<int>(defaults.size()));
        CopyDefaultsToList(list);
    }
}

// Writes cells only and leaves CorruptBits alone, so callers that want the marks gone clear them
// themselves, as SaveLoadDef does.
void TMainForm::CopyDefaultsToList(int list) {
    TStringGrid* grid = Grid(list);
    const auto& defaults = DefaultLists[static_cast<std::size_t>(list)];
    for (std::size_t row = 0; row < defaults.size(); ++row)
        grid->SetCell(static_cast<int>(row), defaults[row]);
}

// Looks the grid up by object name, the list's name plus "SG"; an index outside ListNames gives
// nullptr.
TStringGrid* TMainForm::Grid(int list) const {
    if (list < 0 || list >= static_cast<int>(ListNames.size())) return nullptr;
    return findChild<TStringGrid*>(Text(ListNames[static_cast<std::size_t>(list)] + "SG"));
}

int TMainForm::ListOfGrid(const TStringGrid* grid) const {
    return lists::ListIndexOfGrid(ListNames, grid->objectName().toStdString());
}

std::string TMainForm::SerialText() const {
    return TStringGrid::FromDisplay(SerialEB->text());
}

// The leading :: selects the free StoreEntry rather than this member, so the call forwards with
// the form's CorruptBits instead of recursing.
void TMainForm::StoreEntry(ListCells& Cells, int List, int Entry, const std::string& Text) {
    ::StoreEntry(Cells, CorruptBits, List, Entry, Text);
}

// --- Grid handlers ------------------------------------------------------------------------------

void TMainForm::AnySGDrawCell(TStringGrid* Sender, int, int ARow, QPainter& Canvas,
                              const QRect& Rect, QStyle::State) {
    // Rows whose mark is clear are left untouched here.
    if (!CorruptBits.IsSet(ListOfGrid(Sender), ARow)) return;
    Canvas.fillRect(Rect, kHighlightColour);
    Canvas.setPen(Qt::black);
    Canvas.setFont(Sender->font());
    // Clipping keeps a long entry from being drawn over the neighbouring cells.
    Canvas.setClipRect(Rect);
    Canvas.drawText(Rect.adjusted(kTextInset, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                    Text(Sender->Cell(ARow)));
}

void TMainForm::AnySGGetEditText(TStringGrid* Sender, int, int, std::string& Value) {
    // Records the text as editing starts, so AnySGSetEditText can tell a real change from an edit
    // that ends where it began.
    Sender->SetTextBeforeEdit(Value);
}

void TMainForm::AnySGSetEditText(TStringGrid* Sender, int, int ARow, const std::string& Value) {
    // Leaving the text unchanged keeps the mark; only a real change clears it, and the repaint
    // removes the highlight.
    if (Value == Sender->TextBeforeEdit()) return;
    CorruptBits.Set(ListOfGrid(Sender), ARow, false);
    Sender->viewport()->update();
}

void TMainForm::AnySGKeyPress(TStringGrid*, QChar& Key) {
    // A typed '!' is turned into a null character, so it never reaches a cell.
    if (Key == QLatin1Char('!')) Key = QChar(0);
}

// --- Storage ------------------------------------------------------------------------------------

void TMainForm::FindStorageDir() {
    StoragePath = lists::FindStorageDir(storageEnvironment_);
}

void TMainForm::SetUpStorage() {
    try {
        FindStorageDir();
        // When the folder cannot be made, the four file buttons are hidden while the default
        // buttons stay usable.
        if (!lists::ForceDirectories(StoragePath)) {
            for (QPushButton* button : {SaveButton, SaveAllButton, LoadButton, LoadAllButton})
                button->hide();
            ShowMessage(QStringLiteral("Can't access storage directory:\r\n") + Path(StoragePath) +
                        QStringLiteral("\r\n\r\nWon't be able to save or load IDs"));
        }
    } catch (...) {
        // Any other failure is only reported; the file buttons stay shown.
        const ErrorInfo error = DescribeCurrentException();
        ShowMessage(QStringLiteral("Error ") + QString::fromLatin1(error.kind) +
                    QStringLiteral(" setting up storage path:\r\n") +
                    QString::fromLocal8Bit(error.message));
    }
}

std::string TMainForm::InstrumentFolder() const {
    return lists::InstrumentFolder(StoragePath, SerialText());
}

bool TMainForm::SaveList(int list) {
    // Lists from kFileListCount on have no file; reporting them as saved keeps a Save All from
    // failing on them.
    if (list < 0 || list >= lists::kFileListCount) return true;
    TStringGrid* grid = Grid(list);
    const QString caption = TabbedNotebook1->tabText(list);
    std::vector<std::string> entries;
    for (int k = 0; k < grid->RowCount(); ++k) {
        const std::string entry = lists::FitEntry(grid->Cell(k));
        // Each cell is fitted to kEntryWidth, and rewritten only when its length differs, before
        // StoreEntry runs it through the marks; the cell as it then stands is what goes to the
        // file.
        if (grid->Cell(k).size() != lists::kEntryWidth) grid->SetCell(k, entry);
        StoreEntry(*grid, list, k, entry);
        entries.push_back(grid->Cell(k));
    }
    const std::string folder = InstrumentFolder();
    // For a stem S the file is the instrument folder followed by S.ID.
    const std::string path = folder + FileStems[static_cast<std::size_t>(list)] + ".ID";
    try {
        lists::RemoveUnfinishedSaves(folder, FileStems);  // first: they may hold the room needed
        lists::ReplaceFile(path, lists::FormatListFile(entries));
    } catch (...) {
        // The old file is untouched; the cleaned entries keep their marks until a save works.
        const ErrorInfo error = DescribeCurrentException();
        ShowMessage(QStringLiteral("Problem saving ") + caption + QStringLiteral(" to file:\r\n") +
                    QString::fromLatin1(error.kind) + QStringLiteral("\r\n") +
                    QString::fromLocal8Bit(error.message));
        return false;
    }
    // Marks are cleared only once the file has been replaced, so a failed save leaves them
    // showing.
    CorruptBits.ClearList(list);
    grid->viewport()->update();
    return true;
}

void TMainForm::LoadList(int list) {
    if (list < 0 || list >= lists::kFileListCount) return;
    // The message names the list's stem and the first five characters of the serial box.
    if (!LoadListFrom(list, InstrumentFolder()))
        ShowMessage(QStringLiteral("No ") + Text(FileStems[static_cast<std::size_t>(list)]) +
                    QStringLiteral(" details stored for ") + SerialEB->text().left(5));
}

bool TMainForm::LoadListFrom(int list, const std::string& folder) {
    // False means only that no file exists; out-of-range lists count as done.
    if (list < 0 || list >= lists::kFileListCount) return true;
    TStringGrid* grid = Grid(list);
    const std::string path = folder + FileStems[static_cast<std::size_t>(list)] + ".ID";
    if (!lists::FileExists(path)) return false;
    // Read first: a file that cannot be read leaves the list and its marks as they were.
    const auto entries = lists::ParseListFile(lists::ReadWholeFile(path),
                                              static_cast<std::size_t>(grid->RowCount()));
    // Marks are cleared just before storing, so the only marks left are those StoreEntry sets for
    // this file's entries.
    CorruptBits.ClearList(list);
    for (int k = 0; k < grid->RowCount(); ++k)
        StoreEntry(*grid, list, k, entries[static_cast<std::size_t>(k)]);
    grid->viewport()->update();
    return true;
}

// The sender's object name picks both the action and the status text: for example SaveAllButton
// gives subject All, verb saved and a loop over every file list, while LoadButton gives the
// current tab's caption, loaded and that list alone.
void TMainForm::SaveLoadDef(QObject* Sender) {
    const BusyCursor busy;
    const QString name = Sender->objectName();
    const int page = TabbedNotebook1->currentIndex();
    const QString subject = name.contains(QStringLiteral("AllButton"))
                                ? QStringLiteral("All")
                                : TabbedNotebook1->tabText(page);
    const QString verb = name.contains(QStringLiteral("Save"))   ? QStringLiteral("saved")
                         : name.contains(QStringLiteral("Load")) ? QStringLiteral("loaded")
                                                                 : QStringLiteral("set to default");
    bool allWritten = true;
    try {
        // The default buttons never touch the storage folder, so they cannot fail on it.
        if (name == QStringLiteral("DefaultButton")) {
            CopyDefaultsToList(page);
            CorruptBits.ClearList(page);
        } else if (name == QStringLiteral("DefaultAllButton")) {
            for (int list = 0; list < lists::kFileListCount; ++list) {
                CopyDefaultsToList(list);
                CorruptBits.ClearList(list);
            }
        } else {
            const std::string folder = InstrumentFolder();
            // The folder is made before any save or load; a failure goes out as EStorePath to the
            // handler below.
            if (!lists::ForceDirectories(folder))
                throw EStorePath("Couldn't access storage directory:\r\n" + folder +
                                 "\r\n\r\nIDs cannot be saved or loaded");
            const bool all = name.contains(QStringLiteral("AllButton"));
            const int first = all ? 0 : page;
            const int last = all ? lists::kFileListCount - 1 : page;
            for (int list = first; list <= last; ++list) {
                if (name.startsWith(QStringLiteral("Save")))
                    allWritten = SaveList(list) && allWritten;
                else
                    LoadList(list);
            }
        }
        // Every grid is repainted, including those that have no file.
        for (int list = 0; list < lists::kListCount; ++list) Grid(list)->viewport()->update();
    } catch (const EStorePath& e) {
        ShowMessage(QString::fromLocal8Bit(e.Message()));  // it names folders
        return;
    } catch (const EInstCode& e) {
        ShowMessage(
            e.Message().find("####") != std::string::npos
                ? QStringLiteral("Need to be connected to an instrument to save or load IDs")
                : QStringLiteral("Problem with instrument number:\r\n") + Text(e.Message()));
        return;
    } catch (...) {
        ShowMessage(QStringLiteral("Error getting file path. Can't save or load IDs"));
        return;
    }
    // A list that could not be written has had its message; the status line must not then
    // claim that the IDs were saved.
    if (!allWritten) return;
    // Reached only when every list involved was written.
    ShowFileStatus(subject + QStringLiteral(" IDs ") + verb);
}

// Shows the result at once; no sequencer tick may run while the window catches up.
void TMainForm::ShowFileStatus(const QString& text) {
    // Timer1 is restarted only if it was running before, so a stopped sequencer stays stopped.
    const bool ticking = Timer1->isActive();
    Timer1->stop();
    ActivityLabel->setText(text);
    ActivityLabel->show();
    // Events are processed here so the new status text is painted before the handler returns.
    QCoreApplication::processEvents();
    if (ticking) Timer1->start();
}
