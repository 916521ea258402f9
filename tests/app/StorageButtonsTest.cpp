/*
 * Tests the window's save, load and default buttons against a folder per instrument under the
 * storage folder, and the messages shown when the instrument number, the folder or a file is
 * unusable. StorageTest identifies the window as instrument A1234 before each test, so its files
 * go to StorageFolder() plus "A1234/", and it reads the status line through Status.
 * StartupStorageTest builds the window itself, to see what startup does when no storage folder can
 * be made. Messages go to the fixture's recorder; Take returns them in the order shown.
 */
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <filesystem>
#include <fstream>

#include "MainFormFixture.h"
#include "lists/grid/CvInterceptors.h"
#include "support/FileSizeLimit.h"

namespace fs = std::filesystem;

namespace {

// Binary mode, so "\r\n" line ends come back exactly as written.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The stream is a temporary, so it is closed and the file complete by the end of this statement.
void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace

class StorageTest : public MainFormTest {
  protected:
    void SetUp() override {
        MainFormTest::SetUp();
        Identify("A1234");
    }
    std::string Folder() const { return StorageFolder() + "A1234/"; }
    // A hidden status line counts as empty, so a text left from an earlier action is not read as
    // this one's (see the hide before the failed save below).
    QString Status() const {
        return form->ActivityLabel->isHidden() ? QString() : form->ActivityLabel->text();
    }
};

// The stray "Examiner.ID.OxliNW" must be gone afterwards: the folder holds exactly the six list
// files.
TEST_F(StorageTest, SaveAllWritesEveryListByteExact) {
    fs::create_directories(Folder());
    WriteFile(Folder() + "Examiner.ID.OxliNW", "what a killed save left");
    form->SaveAllButton->click();
    EXPECT_TRUE(messages.Messages().isEmpty()) << messages.Messages().join("|").toStdString();
    EXPECT_EQ(Status(), "All IDs saved");
    const char* stems[] = {"Vehicles", "Trailers", "Conditions", "Brakes", "Examiner", "Company"};
    // Each entry is 16 characters plus "\r\n", 18 bytes: 1782/18 = 99 vehicles, 1260/18 = 70
    // trailers, then 16 conditions, 4 brakes, 8 examiners and 1 company.
    const std::uintmax_t sizes[] = {1782, 1260, 288, 72, 144, 18};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(fs::file_size(Folder() + stems[i] + ".ID"), sizes[i]) << stems[i];
    EXPECT_EQ(ReadFile(Folder() + "Brakes.ID"),
              "Service Brake   \r\nSecondary       \r\nParking         \r\nNot Specified   \r\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(Folder()), {}), 6);  // nothing else, nor what was left
}

// Short entries are padded to 16, long ones cut ("twenty characters!!!" becomes "twenty
// character"), and '!' and tab become spaces; the saved row no longer counts as corrupt.
TEST_F(StorageTest, SavingFitsEntriesToSixteenAndCleansThem) {
    TStringGrid* grid = form->PlantSG;
    grid->SetCell(0, "abc");
    grid->SetCell(1, "twenty characters!!!");
    form->StoreEntry(*grid, 0, 2, "bad!entry\t      ");
    ASSERT_TRUE(form->CorruptBits.IsSet(0, 2));
    form->SaveButton->click();
    EXPECT_EQ(Status(), "Vehicle (Plant) IDs saved");
    const std::string file = ReadFile(Folder() + "Vehicles.ID");
    // 54 bytes are the first three lines of 18.
    EXPECT_EQ(file.substr(0, 54), "abc             \r\ntwenty character\r\nbad entry       \r\n");
    EXPECT_EQ(grid->Cell(0), "abc             ");  // the grid shows what was saved
    EXPECT_EQ(grid->Cell(1), "twenty character");
    EXPECT_FALSE(form->CorruptBits.AnySet(0));
}

// A lone '\r', a lone '\n' and "\r\n" each end a line. The tab becomes a space and marks row 2,
// the entry is cut to 16, and rows beyond the file, including the edited row 50, become 16 spaces.
TEST_F(StorageTest, LoadingAcceptsLooseFilesAndMarksBadCharacters) {
    fs::create_directories(Folder());
    WriteFile(Folder() + "Vehicles.ID", "First\rSecond\nTab\there with more than sixteen\r\n");
    form->PlantSG->SetCell(50, "edited");
    form->LoadButton->click();
    EXPECT_TRUE(messages.Messages().isEmpty()) << messages.Messages().join("|").toStdString();
    EXPECT_EQ(Status(), "Vehicle (Plant) IDs loaded");
    EXPECT_EQ(form->PlantSG->Cell(0), "First           ");
    EXPECT_EQ(form->PlantSG->Cell(1), "Second          ");
    EXPECT_EQ(form->PlantSG->Cell(2), "Tab here with mo");
    EXPECT_EQ(form->PlantSG->Cell(3), std::string(16, ' '));
    EXPECT_EQ(form->PlantSG->Cell(50), std::string(16, ' '));
    EXPECT_EQ(form->PlantSG->Cell(98), std::string(16, ' '));
    EXPECT_FALSE(form->CorruptBits.IsSet(0, 1));
    EXPECT_TRUE(form->CorruptBits.IsSet(0, 2));

    // The explicit length 13 keeps the NUL and what follows it in the file; the NUL ends the
    // entry. Page 5 is Company, and Load acts on the current page.
    WriteFile(Folder() + "Company.ID", std::string("Acme\0 ignored", 13));
    form->TabbedNotebook1->setCurrentIndex(5);
    form->LoadButton->click();
    EXPECT_EQ(form->CompanySG->Cell(0), "Acme            ");
    EXPECT_EQ(Status(), "Company IDs loaded");
}

// Default names count from 1, so row 3 gets "Trailer 4".
TEST_F(StorageTest, SaveThenLoadAllRestoresTheLists) {
    form->TrailerSG->SetCell(3, "Trailer Four    ");
    form->SaveAllButton->click();
    form->DefaultAllButton->click();
    EXPECT_EQ(Status(), "All IDs set to default");
    EXPECT_EQ(form->TrailerSG->Cell(3), "Trailer 4       ");
    form->LoadAllButton->click();
    EXPECT_EQ(Status(), "All IDs loaded");
    EXPECT_EQ(form->TrailerSG->Cell(3), "Trailer Four    ");
    EXPECT_TRUE(messages.Messages().isEmpty());
}

// One message per missing file, in list order; the lists keep their defaults and the status still
// reports the load.
TEST_F(StorageTest, LoadAllWithNothingStoredSaysSoForEachList) {
    form->LoadAllButton->click();
    EXPECT_EQ(messages.Take(),
              QStringList(
                  {"No Vehicles details stored for A1234", "No Trailers details stored for A1234",
                   "No Conditions details stored for A1234", "No Brakes details stored for A1234",
                   "No Examiner details stored for A1234", "No Company details stored for A1234"}));
    EXPECT_EQ(Status(), "All IDs loaded");
    EXPECT_EQ(form->PlantSG->Cell(0), "Plant 1         ");
}

// "?####" stands for no instrument; defaults need none and clear the marks.
TEST_F(StorageTest, DefaultsNeedNoInstrumentAndClearTheMarks) {
    Identify("?####");
    form->StoreEntry(*form->PlantSG, 0, 4, "!!!             ");
    form->DefaultButton->click();
    EXPECT_TRUE(messages.Messages().isEmpty());
    EXPECT_EQ(Status(), "Vehicle (Plant) IDs set to default");
    EXPECT_EQ(form->PlantSG->Cell(4), "Plant 5         ");
    EXPECT_FALSE(form->CorruptBits.AnySet(0));
}

// Both Save and Load All give one identical message each. "A12/45" is shown as "A12_4": cut to
// five characters, with '/' as '_'.
TEST_F(StorageTest, InvalidInstrumentNumbersAreReported) {
    const std::pair<const char*, const char*> cases[] = {
        {"?####", "Need to be connected to an instrument to save or load IDs"},
        {"A0000", "Problem with instrument number:\r\nNot a valid instrument number \"A0000\""},
        {"A12/45", "Problem with instrument number:\r\nNot a valid instrument number \"A12_4\""},
        {"-1234", "Problem with instrument number:\r\nNot a valid instrument number \"-1234\""},
    };
    for (const auto& [serial, message] : cases) {
        Identify(serial);
        form->SaveButton->click();
        form->LoadAllButton->click();
        EXPECT_EQ(messages.Take(), QStringList({message, message})) << serial;
    }
    EXPECT_EQ(Status(), "");
    // The status stays empty, and no folder named with '_' for '?' is made.
    EXPECT_FALSE(fs::exists(StorageFolder() + "_####"));

    Identify("A12");  // short numbers are valid
    form->SaveButton->click();
    EXPECT_TRUE(fs::exists(StorageFolder() + "A12/Vehicles.ID"));
}

// The blocked folder gives one message for Save All, not one per list.
TEST_F(StorageTest, FolderProblemsAreReported) {
    WriteFile(StorageFolder() + "A1234", "a file where the folder should be");
    form->SaveAllButton->click();
    EXPECT_EQ(
        messages.Take(),
        QStringList({QString::fromStdString("Couldn't access storage directory:\r\n" + Folder() +
                                            "\r\n\r\nIDs cannot be saved or loaded")}));
    fs::remove(StorageFolder() + "A1234");

    form->StoragePath.clear();
    form->LoadButton->click();
    EXPECT_EQ(messages.Take(), QStringList({"No path set to save/load IDs"}));
}

// Reading /proc/self/mem through the link fails, so Load All stops at Trailers: Vehicles is
// already loaded, Conditions keeps its default, and there is one message and no status.
TEST_F(StorageTest, AFileThatCannotBeReadStopsLoadAll) {
    fs::create_directories(Folder());
    WriteFile(Folder() + "Vehicles.ID", "Kept\r\n");
    // Reading this regular file fails at once, whoever runs the test.
    fs::create_symlink("/proc/self/mem", Folder() + "Trailers.ID");
    form->LoadAllButton->click();
    EXPECT_EQ(messages.Take(), QStringList({"Error getting file path. Can't save or load IDs"}));
    EXPECT_EQ(form->PlantSG->Cell(0), "Kept            ");  // loaded before the failure
    EXPECT_EQ(form->SiteSG->Cell(0), "Dry tarmac      ");   // the loop ended there
    EXPECT_EQ(Status(), "");
}

// With the file size limited to 100 bytes the 1782-byte Vehicles.ID fails; the old file stays byte
// for byte and nothing else is left in the folder.
TEST_F(StorageTest, AFailedSaveKeepsTheOldFileAndSaysWhy) {
    form->SaveButton->click();
    const std::string before = ReadFile(Folder() + "Vehicles.ID");
    form->PlantSG->SetCell(0, "Changed");
    form->PlantSG->SetCell(1, "bad!");  // as if it had come in unchecked
    form->ActivityLabel->hide();
    {
        FileSizeLimit diskFull(100);
        form->SaveButton->click();
    }
    EXPECT_EQ(
        messages.Take(),
        QStringList({"Problem saving Vehicle (Plant) to file:\r\nEInOutError\r\nFile too large"}));
    EXPECT_EQ(ReadFile(Folder() + "Vehicles.ID"), before);
    EXPECT_EQ(std::distance(fs::directory_iterator(Folder()), {}), 1);
    EXPECT_EQ(form->PlantSG->Cell(1), "bad             ");  // cleaned,
    EXPECT_TRUE(form->CorruptBits.IsSet(0, 1));             // and marked as it was not saved
    EXPECT_EQ(Status(), "");                                // and not claimed as saved

    // Save All goes on with the other lists after one fails.
    {
        // Trailers.ID was never saved in this test, so its failure leaves no file at all, while
        // Company.ID (18 bytes) is written.
        FileSizeLimit diskFull(1000);  // only Vehicles.ID and Trailers.ID are larger
        form->SaveAllButton->click();
    }
    EXPECT_EQ(messages.Take().size(), 2);
    EXPECT_TRUE(fs::exists(Folder() + "Company.ID"));
    EXPECT_FALSE(fs::exists(Folder() + "Trailers.ID"));
}

// No window here: each test makes its own after the home and the recorder exist, so startup
// messages are caught.
class StartupStorageTest : public ::testing::Test {
  protected:
    TempHome home;
    MessageRecorder messages;
};

// With Documents a file, the storage folder beneath it cannot be made: saving and loading are
// hidden, defaults stay.
TEST_F(StartupStorageTest, AStorageFolderThatCannotBeMadeHidesSaveAndLoad) {
    WriteFile(home.Documents(), "not a folder");
    TMainForm form;
    EXPECT_EQ(messages.Take(), QStringList({QString::fromStdString(
                                   "Can't access storage directory:\r\n" + home.Documents() +
                                   "/Corvane/Rostermate/\r\n\r\nWon't be able to "
                                   "save or load IDs")}));
    for (QPushButton* hidden :
         {form.SaveButton, form.SaveAllButton, form.LoadButton, form.LoadAllButton})
        EXPECT_TRUE(hidden->isHidden()) << hidden->objectName().toStdString();
    EXPECT_FALSE(form.DefaultButton->isHidden());
    EXPECT_FALSE(form.DefaultAllButton->isHidden());
}

// With neither folder known, startup reports an error yet still shows Save and fills the 99
// vehicle rows; Save then says there is no path.
TEST_F(StartupStorageTest, NoStorageFolderAtAllIsAnErrorButStartUpGoesOn) {
    lists::StorageEnvironment nowhere = lists::SystemStorageEnvironment();
    nowhere.documentsFolder = [] { return std::string(); };
    nowhere.programFolder = [] { return std::string(); };
    TMainForm form(nowhere);
    EXPECT_EQ(messages.Take(),
              QStringList({"Error EInOutError setting up storage path:\r\nUnable to create "
                           "directory"}));
    EXPECT_FALSE(form.SaveButton->isHidden());
    EXPECT_EQ(form.PlantSG->RowCount(), 99);
    form.SerialEB->setText("A1234");
    form.SaveButton->click();
    EXPECT_EQ(messages.Take(), QStringList({"No path set to save/load IDs"}));
}
