// The window's components, their places and settings, the menu and the event wiring.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

#include "main/logview/find_dialog.h"
#include "main/logview/log_view.h"
#include "main/widgets/access_keys.h"
#include "main/widgets/hyper_text_label.h"
#include "main/widgets/maker.h"
#include "main/widgets/qt_text.h"
#include "main/widgets/spin_edit.h"
#include "main/window/capture_status_line.h"
#include "main/window/form1.h"

namespace {

// The size of the window without the menu bar and the receive counts, whose heights
// CreateComponents adds. With the panels at 65 and 21 pixels, the log view starts with 427 - 65 -
// 21 = 341.
constexpr int kClientWidth = 596;
constexpr int kClientHeight = 427;
constexpr int kCapturePanelHeight = 65;
constexpr int kStatusPanelHeight = 21;
constexpr int kInitialPort = 2048;

// A panel without an outer bevel, as high as given and as wide as the window.
QFrame* CreatePanel(QWidget* parent, int height) {
  auto* panel = new QFrame(parent);
  panel->setFrameShape(QFrame::NoFrame);
  // A fixed height keeps the window's layout from stretching the panel; its width stays free and
  // follows the window.
  panel->setFixedHeight(height);
  return panel;
}

// Placed by its top-left corner and as large as its text.
void PlaceSizedToText(QWidget* widget, int left, int top) {
  // The widget needs its text before this call, as the size is taken once and does not follow a
  // later change.
  widget->adjustSize();
  widget->move(left, top);
}

}  // namespace

// The order matters: the find dialog takes the finished log view, the size needs the menu bar and
// the status line, and the tab order needs all the controls it links. ConnectEvents can only run
// after this, as it uses the widgets and actions made here.
void TForm1::CreateComponents() {
  setWindowTitle(FromUtf8(kProgramTitle));
  // The panels keep their heights at top and bottom; the log view takes the space between.
  auto* client = new QWidget(this);
  auto* layout = new QVBoxLayout(client);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // The panel is created as a child of the window; adding it to the layout moves it under the
  // client widget.
  layout->addWidget(CreateCapturePanel());
  Memo1 = new LogView(client);
  // The only row with a stretch factor, so extra height goes to the log.
  layout->addWidget(Memo1, 1);
  // The receive counts under the log; the window grows by its height, so the log keeps its own.
  StatusLine1 = new CaptureStatusLine([this] { return CurrentCaptureStatus(); }, client);
  layout->addWidget(StatusLine1);
  layout->addWidget(CreateStatusPanel());
  setCentralWidget(client);
  FindDialog1 = new FindDialog(Memo1, this);
  CreateMainMenu();
  resize(kClientWidth,
         kClientHeight + MainMenu1->sizeHint().height() + StatusLine1->sizeHint().height());
  SetTabOrder();
}

QWidget* TForm1::CreateCapturePanel() {
  Panel1 = CreatePanel(this, kCapturePanelHeight);
  Label4 = new QLabel(QStringLiteral("Local IP:"), Panel1);
  PlaceSizedToText(Label4, 8, 15);
  ComboBox1 = new QComboBox(Panel1);  // a drop-down list: the user picks, never types
  // The panel has no layout: places are fixed pixels and do not follow the window's width. The box
  // ends at 80 + 145 = 225, before the next label at 240, so a wider control means moving those to
  // its right.
  ComboBox1->setGeometry(80, 12, 145, 21);
  Label3 = new QLabel(QStringLiteral("Port:"), Panel1);
  PlaceSizedToText(Label3, 240, 15);
  JvSpinEdit1 = new SpinEdit(Panel1);
  JvSpinEdit1->setGeometry(288, 12, 73, 21);
  JvSpinEdit1->SetValue(kInitialPort);
  Button1 = new QPushButton(QStringLiteral("Start"), Panel1);
  Button1->setGeometry(375, 12, 75, 21);
  Button1->setAutoDefault(false);
  Button1->setDefault(false);
  CheckBox2 = new QCheckBox(QStringLiteral("Show Flow Data instead of packet data"), Panel1);
  // Wider than designed only where the desktop's font would cut the caption short.
  CheckBox2->setGeometry(8, 39, std::max(217, CheckBox2->sizeHint().width()), 17);
  return Panel1;
}

QWidget* TForm1::CreateStatusPanel() {
  Panel2 = CreatePanel(this, kStatusPanelHeight);
  JvHTLabel1 = new HyperTextLabel(Panel2);
  JvHTLabel1->SetNoticeAndLink(FromUtf8(kMakerNotice), FromUtf8(kMakerHost),
                               QString::fromStdString(MakerAddress()));
  JvHTLabel1->SetUrlOpener(dependencies_.desktop.OpenUrl);
  // Comes after the notice and link are set, since the label is sized to them.
  PlaceSizedToText(JvHTLabel1, 8, 4);
  return Panel2;
}

void TForm1::CreateMainMenu() {
  MainMenu1 = menuBar();
  File1 = MainMenu1->addMenu(QStringLiteral("File"));
  SaveLog1 = File1->addAction(QStringLiteral("Save Log..."));
  WatchPortInUse1 = File1->addAction(QStringLiteral("Watch Port in Use..."));
  File1->setToolTipsVisible(true);  // the disabled command tells why
  // No capture runs yet, so only the ability to watch decides whether the command is enabled; this
  // also sets its first tooltip.
  EnableWatchCommand(true);
  N1 = File1->addSeparator();
  Exit1 = File1->addAction(QStringLiteral("Exit"));
  // Called between File and View because menus appear in the order they are added.
  CreateEditMenu();
  View1 = MainMenu1->addMenu(QStringLiteral("View"));
  Exporters1 = View1->addAction(QStringLiteral("Exporters..."));
  FollowNewLines1 = View1->addAction(QStringLiteral("Follow New Lines"));
  FollowNewLines1->setCheckable(true);
  // Checked before ConnectEvents wires the toggled signal, so FollowNewLines1Click does not run
  // for this first state.
  FollowNewLines1->setChecked(true);
  FollowNewLines1->setShortcut(QKeySequence(Qt::Key_ScrollLock));
  Help1 = MainMenu1->addMenu(QStringLiteral("Help"));
  OnlineHelp1 = Help1->addAction(QStringLiteral("Online Help..."));
  DiagnoseReception1 = Help1->addAction(QStringLiteral("Diagnose Reception..."));
  N2 = Help1->addSeparator();
  About1 = Help1->addAction(QStringLiteral("About..."));
  // Comes last, when every menu and command has been added.
  AssignAccessKeys(MainMenu1);
}

void TForm1::CreateEditMenu() {
  Edit1 = MainMenu1->addMenu(QStringLiteral("Edit"));
  Copy1 = Edit1->addAction(QStringLiteral("Copy"));
  Copy1->setShortcut(QKeySequence::Copy);
  SelectAll1 = Edit1->addAction(QStringLiteral("Select All"));
  SelectAll1->setShortcut(QKeySequence::SelectAll);
  Edit1->addSeparator();
  Find1 = Edit1->addAction(QStringLiteral("Find..."));
  Find1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
  FindNext1 = Edit1->addAction(QStringLiteral("Find Next"));
  FindNext1->setShortcut(QKeySequence(Qt::Key_F3));
  FindPrevious1 = Edit1->addAction(QStringLiteral("Find Previous"));
  FindPrevious1->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3));
}

void TForm1::SetTabOrder() {
  // Each call puts its second widget right after its first, so the pairs form one chain and must
  // stay in this order.
  setTabOrder(ComboBox1, JvSpinEdit1);
  setTabOrder(JvSpinEdit1, Button1);
  setTabOrder(Button1, CheckBox2);
  setTabOrder(CheckBox2, Memo1);
}

void TForm1::ConnectEvents() {
  const auto wire = [this](auto* source, auto signal, Handler handler) {
    // The handler is captured by value, as the connection outlives this function; the signal's own
    // argument is dropped.
    connect(source, signal, this, [this, handler] { RunHandler(handler); });
  };
  // One button both starts and stops: CheckBox1Click picks by whether a capture runs.
  wire(Button1, &QPushButton::clicked, &TForm1::CheckBox1Click);
  wire(SaveLog1, &QAction::triggered, &TForm1::Button2Click);
  wire(Exit1, &QAction::triggered, &TForm1::Exit1Click);
  wire(OnlineHelp1, &QAction::triggered, &TForm1::OnlineHelp1Click);
  wire(About1, &QAction::triggered, &TForm1::About1Click);
  wire(Exporters1, &QAction::triggered, &TForm1::Exporters1Click);
  wire(DiagnoseReception1, &QAction::triggered, &TForm1::DiagnoseReception1Click);
  wire(WatchPortInUse1, &QAction::triggered, &TForm1::WatchPortInUse1Click);
  wire(Find1, &QAction::triggered, &TForm1::Find1Click);
  // Toggled comes after the check mark has changed, so the handler reads the new state.
  wire(FollowNewLines1, &QAction::toggled, &TForm1::FollowNewLines1Click);
  connect(Copy1, &QAction::triggered, Memo1, &LogView::Copy);
  connect(SelectAll1, &QAction::triggered, Memo1, &LogView::SelectAll);
  connect(FindNext1, &QAction::triggered, FindDialog1, &FindDialog::FindNext);
  connect(FindPrevious1, &QAction::triggered, FindDialog1, &FindDialog::FindPrevious);
}
