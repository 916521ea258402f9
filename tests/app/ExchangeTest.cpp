// Lists in and out of the window: another instrument's files, and CSV files, driven through the
// actions by their names with every dialog answered by the test.
#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <sys/stat.h>
#include <atomic>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

#include "MainFormFixture.h"
#include "app/UserChoice.h"
#include "lists/grid/CvInterceptors.h"

namespace fs = std::filesystem;

namespace {

void WriteFile(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<std::string> Column(const TStringGrid* grid) {
    std::vector<std::string> rows;
    for (int row = 0; row < grid->RowCount(); ++row) rows.push_back(grid->Cell(row));
    return rows;
}

// Answers every choice the window asks, and keeps the questions.
class ChoiceAnswers {
  public:
    ChoiceAnswers() {
        SetUserChoiceHandler([this](const UserChoiceRequest& request) {
            asked.push_back(request);
            if (answers.empty()) return QString();
            const QString answer = answers.front();
            answers.erase(answers.begin());
            return answer;
        });
    }
    ~ChoiceAnswers() { SetUserChoiceHandler({}); }
    ChoiceAnswers(const ChoiceAnswers&) = delete;
    ChoiceAnswers& operator=(const ChoiceAnswers&) = delete;

    std::vector<QString> answers;
    std::vector<UserChoiceRequest> asked;
};

class ExchangeTest : public MainFormTest {
  protected:
    void SetUp() override {
        MainFormTest::SetUp();
        Identify("C9012");
    }
    QString Status() const {
        return form->ActivityLabel->isHidden() ? QString() : form->ActivityLabel->text();
    }
    QString Csv() const { return QString::fromStdString(home.Path() + "/lists.csv"); }

    ChoiceAnswers choices;
};

}  // namespace

TEST_F(ExchangeTest, ListsKeptForAnotherInstrumentAreLoadedFromTheFolderChosen) {
    const std::string brakes = "Air brake\r\nDrum\r\nDisc\r\nBad\tone\r\n";
    WriteFile(StorageFolder() + "A1234/Brakes.ID", brakes);
    WriteFile(StorageFolder() + "A1234/Company.ID", "Corvane Ltd\r\n");
    WriteFile(StorageFolder() + "B5678/Brakes.ID", "Other\r\n");
    fs::create_directories(StorageFolder() + "D3456");  // made by a load, still empty
    fs::create_directories(StorageFolder() + "notes");  // no instrument's

    const auto plantBefore = Column(form->PlantSG);
    choices.answers = {"A1234"};
    form->LoadAllFromInstrumentAction->trigger();
    ASSERT_EQ(choices.asked.size(), 1u);
    EXPECT_EQ(choices.asked[0].items, (QStringList{"A1234", "B5678"}));
    EXPECT_EQ(Column(form->BrakeSG), (std::vector<std::string>{"Air brake       ", "Drum            ",
                                                               "Disc            ", "Bad one         "}));
    EXPECT_TRUE(form->CorruptBits.IsSet(3, 3));  // marked as Load marks it
    EXPECT_EQ(form->CompanySG->Cell(0), "Corvane Ltd     ");
    EXPECT_EQ(Column(form->PlantSG), plantBefore);  // no file: left as it was
    // One message for all the missing files, then the status line.
    EXPECT_EQ(messages.Take(), QStringList{"No Vehicles, Trailers, Conditions, Examiner details "
                                           "stored for A1234"});
    EXPECT_EQ(Status(), "All IDs loaded from A1234");

    // One list: the current page's, from the other folder; cancelling changes nothing.
    form->TabbedNotebook1->setCurrentIndex(3);
    EXPECT_EQ(form->LoadFromInstrumentAction->text(), "Load Brake from Another Instrument...");
    choices.answers = {QString()};
    form->LoadFromInstrumentAction->trigger();
    EXPECT_EQ(form->BrakeSG->Cell(0), "Air brake       ");
    choices.answers = {"B5678"};
    form->LoadFromInstrumentAction->trigger();
    EXPECT_EQ(form->BrakeSG->Cell(0), "Other           ");
    EXPECT_EQ(form->BrakeSG->Cell(1), "                ");
    EXPECT_FALSE(form->CorruptBits.IsSet(3, 3));
    EXPECT_EQ(form->CompanySG->Cell(0), "Corvane Ltd     ");
    EXPECT_EQ(Status(), "Brake IDs loaded from B5678");
    EXPECT_TRUE(messages.Messages().isEmpty());
    // Without a storage folder there is nothing to choose from, and the message says why.
    form->StoragePath.clear();
    form->LoadAllFromInstrumentAction->trigger();
    EXPECT_EQ(messages.Take(), QStringList{"No path set to save/load IDs"});
    form->StoragePath = StorageFolder() + "gone/";
    form->LoadAllFromInstrumentAction->trigger();
    EXPECT_EQ(messages.Take(), QStringList{"No instrument's lists are stored in:\r\n" +
                                           QString::fromStdString(StorageFolder()) + "gone/"});
    EXPECT_EQ(choices.asked.size(), 3u);  // neither asked which instrument
    // The Bluetooth page keeps no file.
    form->TabbedNotebook1->setCurrentIndex(6);
    EXPECT_FALSE(form->LoadFromInstrumentAction->isEnabled());
    EXPECT_FALSE(form->ExportListCsvAction->isEnabled());
}

TEST_F(ExchangeTest, ExportedListsComeBackTheSameByImport) {
    for (int list = 0; list < 6; ++list)
        for (int row = 0; row < form->Grid(list)->RowCount(); ++row)
            form->Grid(list)->SetCell(row, lists::FitEntry("L" + std::to_string(list) + ",\"" +
                                                           std::to_string(row) + "\" ~"));
    std::vector<std::vector<std::string>> exported;
    for (int list = 0; list < 6; ++list) exported.push_back(Column(form->Grid(list)));
    choices.answers = {Csv()};
    form->ExportAllCsvAction->trigger();
    EXPECT_EQ(Status(), "All IDs exported");
    EXPECT_TRUE(choices.asked.at(0).path.endsWith("C9012.csv"));

    form->DefaultAllButton->click();
    choices.answers = {Csv()};
    form->ImportCsvAction->trigger();
    for (int list = 0; list < 6; ++list) EXPECT_EQ(Column(form->Grid(list)), exported[list]) << list;
    EXPECT_EQ(messages.Take(),
              QStringList{"Imported from " + Csv() + ":\r\n198 entries taken, 0 marked, 0 ignored"});

    // A file far larger than any list file is refused before it is read, changing nothing.
    {
        std::ofstream big(Csv().toStdString(), std::ios::binary);
        big << "list,entry,text\r\n" << std::string(300 * 1024, '\n');
    }
    form->PlantSG->SetCell(0, "kept");
    choices.answers = {Csv()};
    form->ImportCsvAction->trigger();
    EXPECT_EQ(form->PlantSG->Cell(0), "kept");
    EXPECT_EQ(messages.Take(), QStringList{"Not imported: " + Csv() + "\r\nis larger than a CSV file of "
                                           "the lists can be (256 KiB at the most)."});

    // One list goes out alone: the file names only its entries.
    form->TabbedNotebook1->setCurrentIndex(3);
    choices.answers = {Csv()};
    form->ExportListCsvAction->trigger();
    std::ifstream in(Csv().toStdString(), std::ios::binary);
    const std::string csv(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(csv, "list,entry,text\r\nbrakes,1,\"L3,\"\"0\"\" ~\"\r\nbrakes,2,\"L3,\"\"1\"\" ~\"\r\n"
                   "brakes,3,\"L3,\"\"2\"\" ~\"\r\nbrakes,4,\"L3,\"\"3\"\" ~\"\r\n");
}

TEST_F(ExchangeTest, AnImportMarksAsLoadMarksAsksBeforeCuttingAndSaysWhatItLeftOut) {
    const std::string csv = "list,entry,text\r\n"
                            "examiner,1,J. Carter!\r\n"
                            "examiner,2,Ren\xC3\xA9\r\n"
                            "examiner,3,Articulated FL20019\r\n"
                            "examiner,9,Beyond\r\n"
                            "drivers,1,Unknown list\r\n";
    WriteFile(Csv().toStdString(), csv);
    const auto before = Column(form->ExaminerSG);

    // The long entry is shown before anything changes; a no leaves the lists alone.
    choices.answers = {Csv(), QString()};
    form->ImportCsvAction->trigger();
    ASSERT_EQ(choices.asked.size(), 2u);
    EXPECT_EQ(choices.asked[1].kind, UserChoiceRequest::Kind::Confirm);
    EXPECT_TRUE(choices.asked[1].text.contains(
        "examiner 3: \"Articulated FL20019\" becomes \"Articulated FL20\""))
        << choices.asked[1].text.toStdString();
    EXPECT_EQ(Column(form->ExaminerSG), before);
    EXPECT_TRUE(messages.Messages().isEmpty());

    choices.answers = {Csv(), kUserSaidYes};
    form->ImportCsvAction->trigger();
    EXPECT_EQ(form->ExaminerSG->Cell(0), "J. Carter       ");
    EXPECT_EQ(form->ExaminerSG->Cell(1), "Ren             ");
    EXPECT_EQ(form->ExaminerSG->Cell(2), "Articulated FL20");
    EXPECT_EQ(form->ExaminerSG->Cell(3), before[3]);

    // The same entries through a list file and Load: the same texts and the same marks.
    std::vector<bool> importMarks;
    for (int k = 0; k < 3; ++k) importMarks.push_back(form->CorruptBits.IsSet(4, k));
    EXPECT_EQ(importMarks, (std::vector<bool>{true, true, false}));
    const QStringList said = messages.Take();
    ASSERT_EQ(said.size(), 1);
    EXPECT_TRUE(said[0].startsWith("Imported from " + Csv() + ":\r\n3 entries taken, 2 marked, "
                                   "2 ignored\r\n"))
        << said[0].toStdString();
    EXPECT_TRUE(said[0].contains("Row 5 ignored: ")) << said[0].toStdString();
    EXPECT_TRUE(said[0].contains("Row 6 ignored: unknown list \"drivers\""));
    WriteFile(StorageFolder() + "C9012/Examiner.ID",
              "J. Carter!\r\nRen\xE9\r\nArticulated FL20019\r\n");
    const auto imported = Column(form->ExaminerSG);
    form->TabbedNotebook1->setCurrentIndex(4);
    form->LoadButton->click();
    EXPECT_EQ(Column(form->ExaminerSG).at(0), imported[0]);
    EXPECT_EQ(Column(form->ExaminerSG).at(1), imported[1]);
    EXPECT_EQ(Column(form->ExaminerSG).at(2), imported[2]);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(form->CorruptBits.IsSet(4, k), importMarks[k]) << k;
}

// Whatever the file chosen, the window answers at once, with a message that fits on a screen.
TEST_F(ExchangeTest, AnImportOfAPipeOrOfPageLongFieldsGetsAShortAnswer) {
    // A pipe bearing a CSV file's name: it is not opened, so nothing waits for a writer. (Should
    // the import open it all the same, the helper lets it go again.)
    const std::string pipe = home.Path() + "/pipe.csv";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    std::atomic<bool> openedByImport{false};
    std::atomic<bool> importReturned{false};
    std::thread writer([&] {
        while (!importReturned) {
            if (const int fd = open(pipe.c_str(), O_WRONLY | O_NONBLOCK); fd >= 0) {
                openedByImport = true;
                close(fd);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    const QString pipePath = QString::fromStdString(pipe);
    choices.answers = {pipePath};
    form->ImportCsvAction->trigger();
    importReturned = true;
    writer.join();
    EXPECT_FALSE(openedByImport);
    EXPECT_EQ(messages.Take(), QStringList{"Not imported: " + pipePath + "\r\nis not a file."});

    // Fields a page long: each message and question quotes only their beginning.
    WriteFile(Csv().toStdString(), "list,entry,text\r\n" + std::string(100000, 'x') + ",1,a\r\n" +
                                       "examiner,1," + std::string(100000, 'y') + "\r\n");
    choices.answers = {Csv(), kUserSaidYes};
    form->ImportCsvAction->trigger();
    ASSERT_EQ(choices.asked.size(), 3u);
    const QString question = choices.asked[2].text;
    EXPECT_LT(question.size(), 400) << question.left(400).toStdString();
    EXPECT_TRUE(question.contains("examiner 1: \"yyyyyyyyyy")) << question.left(400).toStdString();
    EXPECT_EQ(form->ExaminerSG->Cell(0), std::string(16, 'y'));
    const QStringList said = messages.Take();
    ASSERT_EQ(said.size(), 1);
    EXPECT_LT(said[0].size(), 400) << said[0].left(400).toStdString();
    EXPECT_TRUE(said[0].contains("1 entries taken, 0 marked, 1 ignored"));
}
