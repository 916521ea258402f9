// The window's controls: names, captions, hints and places.
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include "app/TAnchors.h"
#include "app/TFocusCover.h"
#include "app/TMainForm.h"
#include "app/TRadioGroup.h"
#include "app/TTabbedNotebook.h"
#include "app/WindowFonts.h"
#include "lists/grid/CvInterceptors.h"
#include "serial/qt/SioStatusLight.h"

namespace {

// Shared by the window, its pages and its panels, so the panels show no seam against the
// background.
const QColor kWindowColour(254, 252, 252);
const QColor kHighlightColour(255, 192, 128);
// The colour of every Shape outline and line.
const QColor kSilver(192, 192, 192);

// Returns the control it is given, so that creating, naming and storing a control fit in one
// expression.
template <typename Control>
Control* Named(Control* control, const char* name) {
    control->setObjectName(QString::fromLatin1(name));
    return control;
}

// Works on a copy of the control's palette and changes one role, so the other roles stay as they
// were.
void SetColour(QWidget* control, QPalette::ColorRole role, const QColor& colour) {
    QPalette palette = control->palette();
    palette.setColor(role, colour);
    control->setPalette(palette);
}

// Places the label by its top left corner and sizes it to its caption; callers that need a fixed
// box resize it afterwards. A null hint leaves the tooltip unset.
QLabel* Label(QWidget* parent, const char* name, const char* caption, int x, int y,
              const char* hint = nullptr) {
    auto* label = Named(new QLabel(QString::fromLatin1(caption), parent), name);
    label->move(x, y);
    label->adjustSize();
    if (hint != nullptr) label->setToolTip(QString::fromLatin1(hint));
    return label;
}

// Unlike Label, a button takes a whole rectangle and always gets a hint.
QPushButton* Button(QWidget* parent, const char* name, const char* caption, const QRect& rect,
                    const char* hint) {
    auto* button = Named(new QPushButton(QString::fromLatin1(caption), parent), name);
    button->setGeometry(rect);
    button->setToolTip(QString::fromLatin1(hint));
    return button;
}

// Without autoFillBackground the Window colour would not be painted, and whatever lies beneath the
// panel would show through.
QFrame* Panel(QWidget* parent, const char* name, const QRect& rect, const QColor& colour) {
    auto* panel = Named(new QFrame(parent), name);
    panel->setGeometry(rect);
    panel->setFrameShape(QFrame::NoFrame);
    panel->setAutoFillBackground(true);
    SetColour(panel, QPalette::Window, colour);
    return panel;
}

// Lights sit 2 pixels below their panel's top. The unlit colour is read from the parent's palette
// once, here, so a later change to that palette does not reach the light.
TSioStatusLight* StatusLight(QWidget* parent, const char* name, int left, const QColor& lit) {
    auto* light = Named(new TSioStatusLight(parent), name);
    light->move(left, 2);
    light->SetLitColor(lit);
    light->SetNotLitColor(parent->palette().color(QPalette::Button));
    return light;
}

// A silver line or rectangle outline.
QFrame* Shape(QWidget* parent, const char* name, const QRect& rect) {
    auto* shape = Named(new QFrame(parent), name);
    shape->setGeometry(rect);
    shape->setFrameShape(QFrame::Box);
    shape->setLineWidth(1);
    // The box frame is drawn in WindowText, so this role is what makes the outline silver.
    SetColour(shape, QPalette::WindowText, kSilver);
    return shape;
}

// A Shape one pixel high, starting at the parent's left edge, reads as a horizontal line.
QFrame* HorizontalLine(QWidget* parent, const char* name, int y, int width) {
    return Shape(parent, name, QRect(0, y, width, 1));
}

// The pages of the notebook and the grids on them.
struct GridPlace {
    // Index into kPageCaptions and so into the notebook's pages; the two Bluetooth grids share
    // page 6.
    int page;
    // Stem of the object names: "Plant" gives PlantLabel, PlantShape and PlantSG.
    const char* list;
    const char* heading;
    QPoint headingAt;
    // The grid's rectangle; its outline is this rectangle grown by 3 pixels on each side.
    QRect grid;
    bool stretches;  // grows with the window's height
    // Member pointers through which CreateNotebook stores each new control in the form field this
    // entry names.
    TStringGrid* TMainForm::*gridField;
    QLabel* TMainForm::*labelField;
    QFrame* TMainForm::*shapeField;
};

// One page per caption, in the order the page numbers of kGrids refer to.
const char* const kPageCaptions[] = {"Vehicle (Plant)",   "Trailer", "Site Condition", "Brake",
                                     "Driver (Examiner)", "Company", "Bluetooth"};

// clang-format off
const GridPlace kGrids[] = {
    {0, "Plant", "99 vehicle (plant) IDs", {63, 10}, {65, 35, 180, 364}, true,
     &TMainForm::PlantSG, &TMainForm::PlantLabel, &TMainForm::PlantShape},
    {1, "Trailer", "70 trailer IDs", {63, 10}, {65, 35, 180, 364}, true,
     &TMainForm::TrailerSG, &TMainForm::TrailerLabel, &TMainForm::TrailerShape},
    {2, "Site", "16 site conditions", {63, 10}, {65, 35, 180, 292}, false,
     &TMainForm::SiteSG, &TMainForm::SiteLabel, &TMainForm::SiteShape},
    {3, "Brake", "4 brake types", {63, 10}, {65, 35, 180, 76}, false,
     &TMainForm::BrakeSG, &TMainForm::BrakeLabel, &TMainForm::BrakeShape},
    {4, "Examiner", "8 driver (examiner) names", {63, 10}, {65, 35, 180, 148}, false,
     &TMainForm::ExaminerSG, &TMainForm::ExaminerLabel, &TMainForm::ExaminerShape},
    {5, "Company", "Company name", {63, 10}, {65, 35, 180, 22}, false,
     &TMainForm::CompanySG, &TMainForm::CompanyLabel, &TMainForm::CompanyShape},
    {6, "Address", "8 Bluetooth addresses", {8, 10}, {10, 35, 132, 148}, false,
     &TMainForm::AddressSG, &TMainForm::AddressLabel, &TMainForm::AddressShape},
    {6, "Friendly", "8 Bluetooth friendly names", {157, 10}, {159, 35, 132, 148}, false,
     &TMainForm::FriendlySG, &TMainForm::FriendlyLabel, &TMainForm::FriendlyShape},
};
// clang-format on

}  // namespace

void TMainForm::CreateControls() {
    setWindowTitle(QStringLiteral("Corvane Rostermate 1.0.12"));
    // The design size. Each anchor records the window's size at the moment it is made, so every
    // Anchor call has to come after this line.
    setFixedSize(466, 563);
    setFont(WindowFont(TWindowFace::Text, 11));
    setAutoFillBackground(true);
    SetColour(this, QPalette::Window, kWindowColour);
    SetColour(this, QPalette::WindowText, Qt::black);
    anchors_ = new TAnchors(this);

    // The order matters: CreateStatusLine raises KeyPanel, BluetoothPanel and ControlPanel, so it
    // has to run after the functions that create them.
    CreateCalibPanel();
    CreateNotebook();
    CreateKeyPanel();
    CreateBluetoothPanel();
    CreateControlPanel();
    CreateStatusLine();

    // Made but not started. The 1000 ms interval is only a starting value, since the conversation
    // can set another one through its link.
    Timer1 = Named(new QTimer(this), "Timer1");
    Timer1->setInterval(1000);
    // Replies bring the next step forward by 20 ms; a coarse timer would stretch every one.
    Timer1->setTimerType(Qt::PreciseTimer);
    // Runs from construction on, so the COM port list is refreshed every second even before any
    // connection.
    Timer2 = Named(new QTimer(this), "Timer2");
    Timer2->setInterval(1000);
    Timer2->start();
}

void TMainForm::CreateCalibPanel() {
    // At 468 wide the panel reaches two pixels past the 466-wide window, and its RightEdge anchor
    // widens it as the window grows.
    CalibPanel = Panel(this, "CalibPanel", QRect(0, 0, 468, 60), Qt::white);
    anchors_->Anchor(CalibPanel, Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge);
    TypeLabel = Label(CalibPanel, "TypeLabel", "", 8, 8, "instrument type");
    QFont bold = WindowFont(TWindowFace::Text, 13);
    bold.setBold(true);
    TypeLabel->setFont(bold);
    // A fixed box: adjustSize on an empty caption leaves the label too small for the text set
    // later.
    TypeLabel->resize(180, 20);
    SoftVerLabel = Label(CalibPanel, "SoftVerLabel", "", 198, 10, "software version");
    SoftVerLabel->resize(170, 16);
    SerialLabel = Label(CalibPanel, "SerialLabel", "Serial:", 377, 10);
    SerialLabel->hide();
    SerialEB = Named(new QLineEdit(CalibPanel), "SerialEB");
    SerialEB->setGeometry(411, 10, 50, 20);
    SerialEB->setToolTip(QStringLiteral("accelerometer serial number"));
    // Read-only, yet setting its text still emits textChanged, which drives SerialEBChange and so
    // switches the window's faces.
    SerialEB->setReadOnly(true);
    SerialEB->setFrame(false);
    SerialEB->setFocusPolicy(Qt::ClickFocus);  // not a tab stop
    QFont serialFont = font();
    serialFont.setBold(true);
    SerialEB->setFont(serialFont);
    SetColour(SerialEB, QPalette::Base, Qt::white);
    CalibLabel = Label(CalibPanel, "CalibLabel", "", 8, 32, "calibration due date");
    CalibLabel->resize(240, 16);
    TimeLabel = Label(CalibPanel, "TimeLabel", "", 261, 32, "instrument time");
    // Reaches to 2 pixels short of the panel's right edge: 468 - 2 - 261 = 205 wide.
    TimeLabel->resize(CalibPanel->width() - 2 - TimeLabel->x(), 16);

    TopBorderShape = HorizontalLine(this, "TopBorderShape", 77, 468);
    anchors_->Anchor(TopBorderShape, Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge);
}

void TMainForm::CreateNotebook() {
    TabbedNotebook1 = Named(new TTabbedNotebook(this), "TabbedNotebook1");
    // At x -1 and 471 wide, both side edges of the notebook lie just outside the 466-wide window.
    TabbedNotebook1->setGeometry(-1, 57, 471, 481);
    anchors_->Anchor(TabbedNotebook1, Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge);
    QList<QWidget*> pages;
    // Pages are added in caption order, so a tab's index equals its page number in kGrids.
    for (const char* caption : kPageCaptions) {
        // Made without a parent; addTab puts it into the notebook.
        auto* page = new QWidget();
        page->setAutoFillBackground(true);
        SetColour(page, QPalette::Window, kWindowColour);
        TabbedNotebook1->addTab(page, QString::fromLatin1(caption));
        pages.append(page);
    }
    const QFont gridFont = WindowFont(TWindowFace::Monospace, 13);
    for (const GridPlace& place : kGrids) {
        QWidget* page = pages[place.page];
        const std::string list = place.list;
        this->*place.labelField = Label(page, (list + "Label").c_str(), place.heading,
                                        place.headingAt.x(), place.headingAt.y());
        // The outline is made before the grid, so the grid stacks above it. For example, a grid at
        // 65,35 of size 180x364 gets an outline at 62,32 of size 186x370.
        QFrame* shape = Shape(page, (list + "Shape").c_str(), place.grid.adjusted(-3, -3, 3, 3));
        auto* grid = Named(new TStringGrid(page), (list + "SG").c_str());
        grid->setGeometry(place.grid);
        grid->setFont(gridFont);
        grid->SetAlwaysShowEditor(list != "Plant");
        this->*place.gridField = grid;
        this->*place.shapeField = shape;
        // Only Plant and Trailer stretch; the other grids keep their design height.
        if (place.stretches) {
            // A page gets its size only when the notebook is first laid out, so the grid
            // follows the window's height, which the notebook follows one for one.
            anchors_->Anchor(grid, Qt::LeftEdge | Qt::TopEdge | Qt::BottomEdge, this);
            // The outline takes the same edges, so it keeps framing the grid 3 pixels out as the
            // grid grows.
            anchors_->Anchor(shape, Qt::LeftEdge | Qt::TopEdge | Qt::BottomEdge, this);
        }
    }
    // SerialEBChange shows the notebook only once an instrument is identified.
    TabbedNotebook1->hide();
}

void TMainForm::CreateKeyPanel() {
    KeyPanel = Panel(this, "KeyPanel", QRect(59, 488, 198, 40), kWindowColour);
    CorruptLabel = Label(KeyPanel, "CorruptLabel", "Corrupt instrument IDs are", 4, 5);
    HighlightLabel = Label(KeyPanel, "HighlightLabel", " highlighted ", 135, 5);
    HighlightLabel->setAutoFillBackground(true);
    SetColour(HighlightLabel, QPalette::Window, kHighlightColour);
    ReplaceLabel = Label(KeyPanel, "ReplaceLabel", "and bad characters replaced by spaces", 4, 21);
    // Anchored only at the bottom, the panel keeps its distance from the window's bottom edge,
    // moving down as the window grows taller without changing size.
    anchors_->Anchor(KeyPanel, Qt::LeftEdge | Qt::BottomEdge);
    // SerialEBChange shows this panel whenever it shows the notebook.
    KeyPanel->hide();
}

void TMainForm::CreateBluetoothPanel() {
    BluetoothPanel = Panel(this, "BluetoothPanel", QRect(0, 78, 316, 456), kWindowColour);
    anchors_->Anchor(BluetoothPanel, Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge);
    BluetoothSearchLabel = Label(BluetoothPanel, "BluetoothSearchLabel", "Bluetooth Search", 0, 7);
    SetColour(BluetoothSearchLabel, QPalette::WindowText, Qt::blue);
    ConnectLabel = Label(BluetoothPanel, "ConnectLabel", "Click to connect", 0, 34);
    // Centred by hand after adjustSize has given each label its width. For example, on the
    // 316-wide panel a label 100 wide goes to x 108.
    for (QLabel* centred : {BluetoothSearchLabel, ConnectLabel})
        centred->move((BluetoothPanel->width() - centred->width()) / 2, centred->y());
    SearchAddressLabel = Label(BluetoothPanel, "SearchAddressLabel", "Bluetooth Address", 15, 64);
    SearchFriendlyLabel = Label(BluetoothPanel, "SearchFriendlyLabel", "Friendly Name", 169, 64);
    AddressLB = Named(new QListWidget(BluetoothPanel), "AddressLB");
    AddressLB->setGeometry(15, 83, 132, 161);
    AddressLB->setToolTip(QStringLiteral("click on address to connect"));
    FriendlyLB = Named(new QListWidget(BluetoothPanel), "FriendlyLB");
    FriendlyLB->setGeometry(167, 83, 132, 161);
    FriendlyLB->setToolTip(QStringLiteral("click on name to connect"));
    AbandonButton = Button(BluetoothPanel, "AbandonButton", "Cancel", QRect(116, 262, 84, 25),
                           "adandon Bluetooth search");
    BluetoothPanel->hide();
}

void TMainForm::CreateControlPanel() {
    // Below the notebook's row of tabs, over the right-hand part of its pages.
    ControlPanel = Panel(this, "ControlPanel", QRect(309, 78, 185, 457), kWindowColour);
    anchors_->Anchor(ControlPanel, Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge);
    ControlBorderShape =
        Shape(ControlPanel, "ControlBorderShape", QRect(0, 0, 1, ControlPanel->height()));
    // Anchored to ControlPanel, its parent, rather than to the window, so this line follows the
    // panel's own height.
    anchors_->Anchor(ControlBorderShape, Qt::LeftEdge | Qt::TopEdge | Qt::BottomEdge);
    ComPortLabel = Label(ControlPanel, "ComPortLabel", "COM port", 0, 2);
    // Keeps the height that Label gave but widens the label to 160, so the centred caption lies
    // over the radio group.
    ComPortLabel->setGeometry(0, 2, 160, ComPortLabel->height());
    ComPortLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

    // The line at y 147 is this panel's last pixel row, since the panel is 148 high.
    ConnectPanel = Panel(ControlPanel, "ConnectPanel", QRect(1, 15, 184, 148), kWindowColour);
    ConnectBorderShape = HorizontalLine(ConnectPanel, "ConnectBorderShape", 147, 184);
    CommsRG = Named(new TRadioGroup(ConnectPanel), "CommsRG");
    // The group's own frame and title sit outside the panel, as only the items should show.
    CommsRG->setGeometry(-3, -12, 162, 88);
    CommsRG->setFont(WindowFont(TWindowFace::Arial, 11));
    CommsRG->setToolTip(QStringLiteral("select communications port"));
    SearchButton = Button(ConnectPanel, "SearchButton", "Search Bluetooth", QRect(27, 85, 108, 25),
                          "Search for Bluetooth devices");
    // Disabled here. SerialEBChange enables Search while no instrument is identified, and enables
    // Connect only in that case and while the Bluetooth panel is hidden.
    SearchButton->setEnabled(false);
    ConnectButton = Button(ConnectPanel, "ConnectButton", "Connect", QRect(27, 114, 108, 25),
                           "Connect to instrument");
    ConnectButton->setFont(WindowFont(TWindowFace::Arial, 11));
    ConnectButton->setEnabled(false);

    // One table places the buttons below Connect, each 138 by 25 at x 11, with only the top
    // differing. Buttons of a pair are 26 apart, and the groups are 33 apart.
    struct ButtonPlace {
        QPushButton* TMainForm::*field;
        const char* name;
        const char* caption;
        int top;
        const char* hint;
    };
    static const ButtonPlace kButtons[] = {
        {&TMainForm::SetTimeButton, "SetTimeButton", "Set Time", 172, "Set instrument to PC time"},
        {&TMainForm::RetrieveButton, "RetrieveButton", "Read from Instrument", 205,
         "Retrieve list from instrument"},
        {&TMainForm::SendButton, "SendButton", "Write to Instrument", 231,
         "Send current list to instrument"},
        {&TMainForm::SaveButton, "SaveButton", "Save Vehicles", 264, "Save current tab to file"},
        {&TMainForm::SaveAllButton, "SaveAllButton", "Save All", 290, "Save all tabs to file"},
        {&TMainForm::LoadButton, "LoadButton", "Load Vehicles", 323,
         "Load saved version of current tab from file"},
        {&TMainForm::LoadAllButton, "LoadAllButton", "Load All", 349,
         "Load saved version of all tabs from file"},
        {&TMainForm::DefaultButton, "DefaultButton", "Default Vehicles", 382,
         "Revert current tab to default values"},
        {&TMainForm::DefaultAllButton, "DefaultAllButton", "Default All", 408,
         "Revert all tabs to default values"},
    };
    // The Save, Load and Default captions name the first page's list; TabbedNotebook1Change
    // replaces them with the current tab's caption, or "--" on a page without a file.
    for (const ButtonPlace& place : kButtons)
        this->*place.field = Button(ControlPanel, place.name, place.caption,
                                    QRect(11, place.top, 138, 25), place.hint);

    // Spans y 170 to 451 and x 2 to 178, so each button from Set Time down (tops 172 to 408,
    // bottoms at most 433) lies wholly inside it. TFocusCover needs that to take their focus away,
    // and raise puts the cover above them.
    CoverPanel = Panel(ControlPanel, "CoverPanel", QRect(2, 170, 176, 281), kWindowColour);
    CoverPanel->raise();
    // Its QObject parent is the cover, so it lives as long as the cover does, and no pointer to it
    // is kept.
    new TFocusCover(CoverPanel);
}

void TMainForm::CreateStatusLine() {
    BottomBorderShape = HorizontalLine(this, "BottomBorderShape", 535, 468);
    anchors_->Anchor(BottomBorderShape, Qt::LeftEdge | Qt::RightEdge | Qt::BottomEdge);
    BlueLabel = Label(this, "BlueLabel", "Bluetooth", 5, 543);
    BlueLabel->setFont(WindowFont(TWindowFace::Arial, 11));
    SetColour(BlueLabel, QPalette::WindowText, Qt::blue);
    BlueLabel->hide();
    ActivityLabel = Label(this, "ActivityLabel", "Communicating with instrument", 155, 543);
    ActivityLabel->setFont(WindowFont(TWindowFace::Arial, 11));
    ActivityLabel->resize(260, ActivityLabel->height());
    // Fixed at 260 wide before it is hidden, so activity texts set later are not cut to the width
    // of this caption.
    ActivityLabel->hide();
    LightsPanel = Panel(this, "LightsPanel", QRect(426, 541, 39, 19), kWindowColour);
    // Dark lights take the button face, so that they vanish against their panel.
    LightTX = StatusLight(LightsPanel, "LightTX", 3, QColor(0, 128, 0));
    LightRX = StatusLight(LightsPanel, "LightRX", 22, QColor(255, 0, 0));
    ConnectStepLabel = Label(this, "ConnectStepLabel", "0000", 8, 457);
    ConnectStepLabel->setFont(WindowFont(TWindowFace::Arial, 11));
    ConnectStepLabel->hide();

    // Below the window's usual bottom edge: shown only when the window is made taller.
    TraceBorderShape = HorizontalLine(this, "TraceBorderShape", 563, 468);
    // Out at y 553 and In at y 572 lie below the 563-high design window; they come into view only
    // when FormDblClick switches the window to its taller height.
    OutLabel = Label(this, "OutLabel", "", 5, 553, "command to acclerometer");
    SetColour(OutLabel, QPalette::WindowText, Qt::darkGreen);
    OutLabel->hide();
    InLabel = Label(this, "InLabel", "", 5, 572, "reply from accelerometer");
    SetColour(InLabel, QPalette::WindowText, QColor(128, 0, 0));
    InLabel->hide();

    // The casts give the initializer list one element type. The lights keep to the right edge
    // while the two labels keep their left position, and all three follow the bottom edge.
    for (QWidget* control : {static_cast<QWidget*>(BlueLabel), static_cast<QWidget*>(ActivityLabel),
                             static_cast<QWidget*>(LightsPanel)})
        anchors_->Anchor(control, control == LightsPanel ? Qt::RightEdge | Qt::BottomEdge
                                                         : Qt::LeftEdge | Qt::BottomEdge);
    // Raised after the status line's controls exist, so the three panels lie above everything made
    // before them. ControlPanel, raised last, also lies above BluetoothPanel where the two
    // overlap, from x 309 to 316.
    KeyPanel->raise();
    BluetoothPanel->raise();
    ControlPanel->raise();
}
