#pragma once

#include <QDateTime>
#include <QStyle>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/TNoAnswerWatch.h"
#include "app/TRememberedPort.h"
#include "instrument/Conversation.h"
#include "instrument/DongleLine.h"
#include "instrument/FrameAssembler.h"
#include "instrument/TransferSummary.h"
#include "lists/CorruptBits.h"
#include "lists/ListModel.h"
#include "lists/StorageDir.h"
#include "ports/PortTrouble.h"
#include "serial/port/SioPort.h"
#include "serial/port/SioStatLt.h"
#include "serial/qt/SioStatusLight.h"

class QAction;
class QFrame;
class QLabel;
class QProgressBar;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QTimer;
class TAnchors;
class TRadioGroup;
class TStringGrid;

// The program's one window: the instrument's details at the top, the ID lists in a notebook of
// seven pages, the connection and file buttons on the right, the status line at the bottom.
// It has three faces, switched by the serial number field: no instrument (the lists and
// buttons covered), an instrument (lists and buttons open) and the Bluetooth search panel.
// Every control's object name is its name here. Constructing the window runs FormCreate.
class TMainForm : public QWidget {
    Q_OBJECT
  public:
    explicit TMainForm(QWidget* parent = nullptr);
    // The same with the storage folder chosen from a given environment instead of this machine.
    explicit TMainForm(const lists::StorageEnvironment& storageEnvironment,
                       QWidget* parent = nullptr);
    ~TMainForm() override;

    // --- Controls -----------------------------------------------------------------------------
    QFrame* CalibPanel;
    QLabel* TypeLabel;
    QLabel* SoftVerLabel;
    QLabel* SerialLabel;
    QLineEdit* SerialEB;
    QLabel* CalibLabel;
    QLabel* TimeLabel;
    QFrame* TopBorderShape;

    QTabWidget* TabbedNotebook1;
    QLabel* PlantLabel;
    QLabel* TrailerLabel;
    QLabel* SiteLabel;
    QLabel* BrakeLabel;
    QLabel* ExaminerLabel;
    QLabel* CompanyLabel;
    QLabel* AddressLabel;
    QLabel* FriendlyLabel;
    TStringGrid* PlantSG;
    TStringGrid* TrailerSG;
    TStringGrid* SiteSG;
    TStringGrid* BrakeSG;
    TStringGrid* ExaminerSG;
    TStringGrid* CompanySG;
    TStringGrid* AddressSG;
    TStringGrid* FriendlySG;
    QFrame* PlantShape;
    QFrame* TrailerShape;
    QFrame* SiteShape;
    QFrame* BrakeShape;
    QFrame* ExaminerShape;
    QFrame* CompanyShape;
    QFrame* AddressShape;
    QFrame* FriendlyShape;

    QFrame* KeyPanel;
    QLabel* CorruptLabel;
    QLabel* HighlightLabel;
    QLabel* ReplaceLabel;

    QFrame* BluetoothPanel;
    QLabel* BluetoothSearchLabel;
    QLabel* ConnectLabel;
    QLabel* SearchAddressLabel;
    QLabel* SearchFriendlyLabel;
    QListWidget* AddressLB;
    QListWidget* FriendlyLB;
    QPushButton* AbandonButton;

    QFrame* ControlPanel;
    QFrame* ControlBorderShape;
    QLabel* ComPortLabel;
    QFrame* ConnectPanel;
    QFrame* ConnectBorderShape;
    TRadioGroup* CommsRG;
    QPushButton* SearchButton;
    QPushButton* ConnectButton;
    QPushButton* SetTimeButton;
    QPushButton* RetrieveButton;
    QPushButton* SendButton;
    QPushButton* SaveButton;
    QPushButton* SaveAllButton;
    QPushButton* LoadButton;
    QPushButton* LoadAllButton;
    QPushButton* DefaultButton;
    QPushButton* DefaultAllButton;
    QFrame* CoverPanel;

    QFrame* BottomBorderShape;
    QLabel* BlueLabel;
    QLabel* ActivityLabel;
    QFrame* LightsPanel;
    TSioStatusLight* LightTX;
    TSioStatusLight* LightRX;
    QLabel* ConnectStepLabel;
    QFrame* TraceBorderShape;
    QLabel* OutLabel;
    QLabel* InLabel;

    QTimer* Timer1;  // the communication sequencer's clock
    QTimer* Timer2;  // the COM port list refresh

    // --- Serial port ----------------------------------------------------------------------------
    TSioComPort SioComPort1;
    TSioSLController SioSLController1{&SioComPort1};  // drives LightTX and LightRX

    // --- State ----------------------------------------------------------------------------------
    lists::TStrings ListNames;
    lists::TStrings FileStems;
    std::vector<lists::TStrings> DefaultLists;
    TCorruptBits CorruptBits;
    std::string StoragePath;

  private:
    // The conversation's view of this window: its port, its timer, its serial number field and
    // its grids. Declared before the conversation, which keeps a reference to it.
    class ConversationLink final : public instrument::ConversationHost {
      public:
        explicit ConversationLink(TMainForm& form) : form_(form) {}
        void FlushInput() override;
        void WriteFrame(const std::string& frame) override;
        char ReadChar() override;
        int ComNumber() const override;
        void ClosePort() override;
        void StartTimer() override;
        int TimerInterval() const override;
        void SetTimerInterval(int ms) override;
        void PumpEvents() override;
        instrument::LocalTime Now() const override;
        std::string SerialText() const override;
        void SetSerialText(const std::string& text) override;
        ListCells* List(int list) override;
        bool LineGone() const override;

      private:
        TMainForm& form_;
    };
    ConversationLink conversationLink_{*this};

  public:
    // --- The conversation with the instrument -----------------------------------------------
    // The engine that decides what to send and what a reply changes; the window shows what it
    // reports. Its state keeps the names the window has always used.
    instrument::TConversation Conversation{conversationLink_, CorruptBits};
    TFrameAssembler& Rx = Conversation.Rx;  // the reply being received
    bool& ReplyValid = Conversation.ReplyValid;
    std::string& TxCommand = Conversation.TxCommand;
    // The sequencer: below 2000 the instrument, from 2000 up a Bluetooth dongle; 99 is idle.
    std::uint16_t& Step = Conversation.Step;
    std::uint16_t& EntryCount = Conversation.EntryCount;  // entries still to move in a transfer
    std::int32_t& IdleTicks = Conversation.IdleTicks;
    bool& SendPending = Conversation.SendPending;
    bool& AdvanceOnReply = Conversation.AdvanceOnReply;
    TDongleLineCollector& DongleLine = Conversation.DongleLine;
    std::string& BtAddress = Conversation.BtAddress;  // the address chosen for a dongle connection
    // The computer's local time as the clock setting sends it; tests put their own clock here.
    std::function<QDateTime()> LocalClock = [] { return QDateTime::currentDateTime(); };

    // --- Handlers -------------------------------------------------------------------------------
    void FormCreate();
    void SerialEBChange();
    void TabbedNotebook1Change(int NewTab);
    void FormDblClick();
    void FormCloseQuery(bool& CanClose);
    void FormClose();
    void SioComPort1PortOpen(TSioPort Sender);

    void AnySGDrawCell(TStringGrid* Sender, int ACol, int ARow, QPainter& Canvas, const QRect& Rect,
                       QStyle::State State);
    void AnySGGetEditText(TStringGrid* Sender, int ACol, int ARow, std::string& Value);
    void AnySGSetEditText(TStringGrid* Sender, int ACol, int ARow, const std::string& Value);
    void AnySGKeyPress(TStringGrid* Sender, QChar& Key);

    void SaveLoadDef(QObject* Sender);

    // Sending and receiving.
    void SendCommand(const std::string& Text);
    void FrameCommand();
    void SioComPort1TriggerAvail(TSioPort Sender, std::uint16_t Count);
    void CheckFrame(const std::string& Frame);
    void DispatchReply();
    void HandleSerialReply();
    void HandleTimeReply();
    void HandleRegisterReply();
    void HandleInfoReply();

    // The sequencer and the buttons that start it.
    void Timer1Timer();
    void ConnectButtonClick();
    void SetTimeButtonClick();
    void SendButtonClick();
    void RetrieveButtonClick();

    // The Bluetooth dongle.
    void SearchButtonClick();
    void AddressLBClick();
    void FriendlyLBClick();
    void AbandonButtonClick();

    // The COM port list.
    void RefreshComPorts();
    void Timer2Timer();
    int SelectedComNumber() const;
    void CommsRGClick();

    // --- Whole-instrument jobs and what a transfer moved ------------------------------------
    // Read All and Write All move every list of the connected instrument in one job; they are
    // in the context menus of the Read and Write buttons and of the grids, and have shortcuts.
    QAction* ReadAllAction = nullptr;
    QAction* WriteAllAction = nullptr;
    QProgressBar* TransferProgress = nullptr;  // entries moved of the running job's entries
    QLabel* TransferLabel = nullptr;  // how the last transfer ended; stays until the next one
    void ReadAllActionExecute();
    void WriteAllActionExecute();
    // Starts one job of these pages; what a press on Read or Write starts too.
    bool StartJob(const std::vector<int>& pages, bool write);

    // --- Lists in and out: another instrument's files, spreadsheets --------------------------
    // In the context menus of the file buttons and of the grids.
    QAction* LoadFromInstrumentAction = nullptr;     // the current page's list
    QAction* LoadAllFromInstrumentAction = nullptr;  // the six lists with files
    QAction* ExportListCsvAction = nullptr;
    QAction* ExportAllCsvAction = nullptr;
    QAction* ImportCsvAction = nullptr;
    void LoadFromInstrument(bool all);
    void ExportCsv(bool all);
    void ImportCsv();

    // The way out of a port where no instrument answers, and the port kept between runs.
    TNoAnswerWatch NoAnswerWatch;
    TRememberedPort RememberedPort;

    // --- Lists and storage ------------------------------------------------------------------
    TStringGrid* Grid(int list) const;
    void StoreEntry(ListCells& Cells, int List, int Entry, const std::string& Text);
    void FindStorageDir();
    std::string InstrumentFolder() const;
    bool SaveList(int list);  // false when the file could not be written (already reported)
    void LoadList(int list);
    // Loads list `list` from its file in `folder`; false (nothing changed) when there is none.
    bool LoadListFrom(int list, const std::string& folder);
    static std::string ReverseText(const std::string& text);

    // The window's active control: the focused widget, or the list grid whose in-place editor
    // has the focus.
    QWidget* ActiveControl() const;

    // Shown the first time, the window is centred on its screen.
    void setVisible(bool visible) override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void CreateControls();
    void CreateCalibPanel();
    void CreateNotebook();
    void CreateKeyPanel();
    void CreateBluetoothPanel();
    void CreateControlPanel();
    void CreateStatusLine();
    bool InstrumentIdentified() const;
    void SetUpPortWatch();
    void WatchConnectedPort();
    void NoteInstrumentAnswer();
    void GiveUpPort();
    void ShowGivenUpPort();
    void LeaveGivenUpPort();
    void ConnectHandlers();
    void CreateSerialComponents();
    void CloseSerialPort();
    void StartTransfer(bool write);
    void OpenChosenPort(int comNumber);
    void SetTypeLabelColour(const QColor& colour);
    bool HangingUp() const;
    void ConnectConversation();
    void ShowInstrumentTime(const instrument::InstrumentTime& time);
    void ShowActivity(instrument::Activity activity, bool shown);
    void ChooseBluetoothDevice(QListWidget* clicked);
    void UpdateComPortHints();
    void BuildLists();
    void FillGridsWithDefaults();
    void SetUpStorage();
    void CopyDefaultsToList(int list);
    bool FormShortCut(QKeyEvent* event);
    int ListOfGrid(const TStringGrid* grid) const;
    std::string SerialText() const;

    void CreateExchangeActions();
    void UpdateExchangeActions();
    void ShowFileStatus(const QString& text);
    // Whole-instrument jobs.
    void CreateJobControls();
    void JobStarted(int page, bool write);
    void JobEnded(instrument::TransferEnd end);
    void LayOutEndLine();
    void UpdateJobActions();
    instrument::TransferOutcome lastOutcome_;
    bool jobRunning_ = false;
    bool startingJob_ = false;    // inside StartJob
    bool keepEndLine_ = false;    // the end line tells of the transfer this start replaced

    lists::StorageEnvironment storageEnvironment_;
    TAnchors* anchors_ = nullptr;
    bool centred_ = false;
    int preselectPort_ = 0;  // chosen at the first refresh that lists it, unless the user chose
    TPortTrouble portTrouble_;        // says why the chosen port cannot be opened
    std::map<int, std::string> listedDevices_;  // the device of each COM number last listed
};
