// The configurator window's controls: the shell placed as the window was drawn (in twips), and
// each page frame with its controls in a grid.
#include "AFConfigurator.h"
#include "ConfigValues.h"
#include "MConfigExport.h"
#include "Twips.h"
#include <QApplication>
#include <QHBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Each of the four twip figures goes through Twips::ToPixels on its own. The right edge is
// therefore the converted left plus the converted width, not a converted sum.
QRect BuildTwipsRect(int left, int top, int width, int height) {
    return QRect(Twips::ToPixels(left), Twips::ToPixels(top), Twips::ToPixels(width), Twips::ToPixels(height));
}

// The frame is a child of parent, which owns and deletes it. The object name identifies the frame
// the same way every control made here is named.
QGroupBox* BuildFrame(QWidget* parent, const QString& caption, const QString& name) {
    auto* frame = new QGroupBox(caption, parent);
    frame->setObjectName(name);
    return frame;
}

// Names an array member by its index, so ("pic", 3) gives "pic(3)". Every control kept in a
// std::array is named this way.
QString BuildIndexed(const char* name, int i) { return QString::fromLatin1(name) + QStringLiteral("(%1)").arg(i); }

// The page frames' sizes as drawn, width x height in twips, by page index.
constexpr int kBuildFrameTwips[AFConfigurator::PageCount][2] = {
    {9255, 1695}, {5535, 1695}, {7575, 1935}, {4815, 1935}, {3375, 1935},
    {1815, 1695}, {4815, 855}, {5055, 1215}, {6975, 2655}, {5415, 1455},
};

// The page pictures, taken from the running style and indexed by page, so pic[i] shows entry i.
// The list must keep exactly PageCount entries, in the pages' order.
constexpr QStyle::StandardPixmap kBuildPagePictures[AFConfigurator::PageCount] = {
    QStyle::SP_FileDialogListView, QStyle::SP_FileDialogContentsView, QStyle::SP_DriveNetIcon,
    QStyle::SP_DriveHDIcon, QStyle::SP_FileDialogToParent, QStyle::SP_BrowserReload,
    QStyle::SP_DialogResetButton, QStyle::SP_ComputerIcon, QStyle::SP_FileDialogInfoView,
    QStyle::SP_DialogSaveButton,
};

} // namespace

// Passes every tick box made here to WatchEdits, the held-value machinery. A control made without
// these helpers must call WatchEdits itself, as the stage radio buttons do.
QCheckBox* AFConfigurator::NewCheck(QWidget* parent, const QString& caption, const QString& name) {
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(name);
    WatchEdits(box);
    return box;
}

// An editable list gets NoInsert, so a typed text stays in its line and is not added to the
// entries when Return is pressed. Fixed lists only ever hold the entries given to them.
QComboBox* AFConfigurator::NewCombo(QWidget* parent, const QString& name, bool editable) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(name);
    combo->setEditable(editable);
    if (editable) combo->setInsertPolicy(QComboBox::NoInsert);
    WatchEdits(combo);
    return combo;
}

// Line edits are watched like the other value controls, so editing one is seen by the held-value
// bookkeeping.
QLineEdit* AFConfigurator::NewEdit(QWidget* parent, const QString& name) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    WatchEdits(edit);
    return edit;
}

// Buttons hold no stored value, so unlike the other helpers this one does not call WatchEdits.
QPushButton* AFConfigurator::NewButton(QWidget* parent, const QString& caption, const QString& name) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    return button;
}

// Must run before BuildPages: PlacePages moves btnMonoAdvanced and lblHeld, and OrderTabs chains
// lstComponents, btnOK and btnCancel. The shell's geometry uses fixed twip figures; PlacePages may
// widen the window afterwards.
void AFConfigurator::BuildShell() {
    setWindowTitle(QStringLiteral("Kestrova Configurator"));
    lstComponents = new QListWidget(this);
    lstComponents->setObjectName(QStringLiteral("lstComponents"));
    lstComponents->setGeometry(BuildTwipsRect(240, 240, 2655, 2205));
    picMain = new QLabel(this);
    picMain->setObjectName(QStringLiteral("picMain"));
    picMain->setGeometry(BuildTwipsRect(3000, 240, 495, 375));
    picMain->setAlignment(Qt::AlignCenter);
    btnOK = NewButton(this, QStringLiteral("&OK"), QStringLiteral("btnOK"));
    btnOK->setGeometry(BuildTwipsRect(600, 2880, 1095, 375));
    // Outside a QDialog, Qt gives a default button no key of its own; keyPressEvent sends Return
    // and Enter to OK.
    btnOK->setDefault(true);
    btnCancel = NewButton(this, QStringLiteral("&Cancel"), QStringLiteral("btnCancel"));
    btnCancel->setGeometry(BuildTwipsRect(1800, 2880, 1095, 375));
    btnMonoAdvanced = NewButton(this, QStringLiteral("RQ Monos >>"), QStringLiteral("btnMonoAdvanced"));
    btnMonoAdvanced->setGeometry(BuildTwipsRect(3120, 2520, 1335, 375));

    // Stays hidden until a page holds a value. PlacePages gives it the full window width below
    // everything else and sizes the window to include it, even while hidden.
    lblHeld = new QLabel(QStringLiteral("Greyed boxes and blank or typed lists hold stored values the page cannot show: "
                                        "OK keeps them unless you change them."),
                         this);
    lblHeld->setObjectName(QStringLiteral("lblHeld"));
    lblHeld->setWordWrap(true);
    lblHeld->hide();

    // The hidden frame that keeps the ten page pictures.
    fraIcons = new QWidget(this);
    fraIcons->setObjectName(QStringLiteral("fraIcons"));
    fraIcons->hide();
    // The pictures are squares two pixels smaller than the picture box's 375-twip height, so a
    // scaled icon fits inside it.
    const int side = Twips::ToPixels(375) - 2;
    for (int i = 0; i < PageCount; ++i) {
        pic[i] = new QLabel(fraIcons);
        pic[i]->setObjectName(BuildIndexed("pic", i));
        // standardIcon is scaled to side x side for each page, so all ten pictures share one size.
        pic[i]->setPixmap(style()->standardIcon(kBuildPagePictures[i]).pixmap(side, side));
    }

    // Both signals lead to lstComponents_Click, so arrow keys and clicks both change page. A click
    // on a new row raises both signals, so lstComponents_Click runs twice for the same row and
    // must not mind.
    connect(lstComponents, &QListWidget::itemClicked, this, [this] { lstComponents_Click(); });
    connect(lstComponents, &QListWidget::currentRowChanged, this, [this] { lstComponents_Click(); });
    connect(btnMonoAdvanced, &QPushButton::clicked, this, [this] { btnMonoAdvanced_Click(); });
    // btnOK_Click reports success as a bool; the button ignores it, since a refusal or failure has
    // already shown its message and left the window open.
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOK_Click(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancel_Click(); });
}

void AFConfigurator::BuildMonochromatorsPage() {
    // Every page frame is a child of the window, not of a container, so PlacePages can put all ten
    // frames on the same spot.
    fraMonos = BuildFrame(this, QStringLiteral("QTM Monochromators"), QStringLiteral("fraMonos"));
    auto* grid = new QGridLayout(fraMonos);
    grid->setVerticalSpacing(2);
    // Captions are indexed like the mono arrays: 0 excitation, 1 emission 1, 2 emission 2.
    static const char* const present[3] = {"Excitation mono present", "Emission 1 mono present", "Emission 2 mono present"};
    static const char* const enabled[3] = {"Excitation mono enabled", "Emission 1 mono enabled", "Emission 2 mono enabled"};
    // Row 0 holds the column headings over the ID, grating and dispersion edits. Mono i takes grid
    // row i + 1.
    grid->addWidget(new QLabel(QStringLiteral("ID"), fraMonos), 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("Grating"), fraMonos), 0, 3);
    grid->addWidget(new QLabel(QStringLiteral("Dispersion"), fraMonos), 0, 4);
    for (int i = 0; i < 3; ++i) {
        chkMonoPresent[i] = NewCheck(fraMonos, QString::fromLatin1(present[i]), BuildIndexed("chkMonoPresent", i));
        chkMonoEnable[i] = NewCheck(fraMonos, QString::fromLatin1(enabled[i]), BuildIndexed("chkMonoEnable", i));
        txtMonoName[i] = NewEdit(fraMonos, BuildIndexed("txtMonoName", i));
        txtMonoGrating[i] = NewEdit(fraMonos, BuildIndexed("txtMonoGrating", i));
        txtMonoDispersion[i] = NewEdit(fraMonos, BuildIndexed("txtMonoDispersion", i));
        // Grating and dispersion are short numbers; the width cap leaves the spare room to the ID
        // column.
        txtMonoGrating[i]->setMaximumWidth(70);
        txtMonoDispersion[i]->setMaximumWidth(70);
        grid->addWidget(chkMonoPresent[i], i + 1, 0);
        grid->addWidget(chkMonoEnable[i], i + 1, 1);
        grid->addWidget(txtMonoName[i], i + 1, 2);
        grid->addWidget(txtMonoGrating[i], i + 1, 3);
        grid->addWidget(txtMonoDispersion[i], i + 1, 4);
    }

    // A child of the window, not of fraMonos, so it is placed and hidden apart from the
    // Monochromators frame. It starts hidden, and PlacePages puts it beside btnMonoAdvanced below
    // that frame.
    fraRQMonos = BuildFrame(this, QStringLiteral("RQ Monos"), QStringLiteral("fraRQMonos"));
    auto* rq = new QGridLayout(fraRQMonos);
    chkQuorvanePresent = NewCheck(fraRQMonos, QStringLiteral("Quorvane/Zelk/Tessilon present"), QStringLiteral("chkQuorvanePresent"));
    chkQuorvaneEnabled = NewCheck(fraRQMonos, QStringLiteral("Quorvane/Zelk/Tessilon enabled"), QStringLiteral("chkQuorvaneEnabled"));
    chkTessilon = NewCheck(fraRQMonos, QStringLiteral("Type = Tessilon"), QStringLiteral("chkTessilon"));
    rq->addWidget(chkQuorvanePresent, 0, 0);
    rq->addWidget(chkQuorvaneEnabled, 1, 0);
    rq->addWidget(chkTessilon, 0, 1);
    fraRQMonos->hide();
}

void AFConfigurator::BuildPolarisersPage() {
    fraPolarisers = BuildFrame(this, QStringLiteral("QTM Polarisers"), QStringLiteral("fraPolarisers"));
    auto* grid = new QGridLayout(fraPolarisers);
    grid->setVerticalSpacing(2);
    static const char* const present[3] = {"Excitation pol present", "Emission 1 pol present", "Emission 2 pol present"};
    grid->addWidget(new QLabel(QStringLiteral("ID"), fraPolarisers), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("External Address"), fraPolarisers), 0, 2);
    for (int i = 0; i < 3; ++i) {
        chkPolPresent[i] = NewCheck(fraPolarisers, QString::fromLatin1(present[i]), BuildIndexed("chkPolPresent", i));
        txtMopolName[i] = NewEdit(fraPolarisers, BuildIndexed("txtMopolName", i));
        // A fixed list whose entries come with the window, not from FillLists.
        cboMopolAddr[i] = NewCombo(fraPolarisers, BuildIndexed("cboMopolAddr", i), false);
        // Not editable, so only an entry of PolariserAddressEntries can be chosen. A stored
        // address outside that list has to be shown another way.
        cboMopolAddr[i]->addItems(ConfigValues::PolariserAddressEntries());
        grid->addWidget(chkPolPresent[i], i + 1, 0);
        grid->addWidget(txtMopolName[i], i + 1, 1);
        grid->addWidget(cboMopolAddr[i], i + 1, 2);
    }
}

void AFConfigurator::BuildHubPage() {
    fraHub = BuildFrame(this, QStringLiteral("Hub"), QStringLiteral("fraHub"));
    auto* grid = new QGridLayout(fraHub);
    grid->setVerticalSpacing(2);
    chkHubPresent = NewCheck(fraHub, QStringLiteral("Hub present"), QStringLiteral("chkHubPresent"));
    chkHubEnabled = NewCheck(fraHub, QStringLiteral("Hub Enabled"), QStringLiteral("chkHubEnabled"));
    // Made column by column, as the page is read (and Tab goes).
    chkMotors = NewCheck(fraHub, QStringLiteral("Motion control enabled"), QStringLiteral("chkMotors"));
    chkTempSensorPresent = NewCheck(fraHub, QStringLiteral("Sample Temperature present"), QStringLiteral("chkTempSensorPresent"));
    chkTACPresent = NewCheck(fraHub, QStringLiteral("TAC present"), QStringLiteral("chkTACPresent"));
    chkBiasAmpPresent = NewCheck(fraHub, QStringLiteral("Bias amplifier present"), QStringLiteral("chkBiasAmpPresent"));
    chkBVPresent = NewCheck(fraHub, QStringLiteral("Brevita present"), QStringLiteral("chkBVPresent"));
    // Editable, so a port not among the entries can be typed; such a text is judged by the
    // typed-value checks before OK writes it.
    cboHubPort = NewCombo(fraHub, QStringLiteral("cboHubPort"), true);
    txtTACCalDiscriminator = NewEdit(fraHub, QStringLiteral("txtTACCalDiscriminator"));
    // A short number field, capped so its column does not stretch.
    txtTACCalDiscriminator->setMaximumWidth(80);
    grid->addWidget(chkHubPresent, 0, 0);
    grid->addWidget(chkHubEnabled, 1, 0);
    grid->addWidget(chkMotors, 2, 0);
    grid->addWidget(chkTempSensorPresent, 3, 0);
    grid->addWidget(chkTACPresent, 0, 1);
    grid->addWidget(chkBiasAmpPresent, 1, 1);
    grid->addWidget(chkBVPresent, 2, 1);
    // Label, list and stretch share one cell, so the list keeps its own width instead of filling
    // column 2.
    auto* portRow = new QHBoxLayout;
    portRow->addWidget(new QLabel(QStringLiteral("Port:"), fraHub));
    portRow->addWidget(cboHubPort);
    portRow->addStretch();
    grid->addLayout(portRow, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("TAC calibration discriminator:"), fraHub), 1, 2);
    grid->addWidget(txtTACCalDiscriminator, 2, 2);
}

void AFConfigurator::BuildDAQCardsPage() {
    fraDAQCards = BuildFrame(this, QStringLiteral("Acquisition cards"), QStringLiteral("fraDAQCards"));
    auto* grid = new QGridLayout(fraDAQCards);
    grid->setVerticalSpacing(2);
    // Made column by column, as the page is read (and Tab goes): the -Bi option under the card
    // type it belongs to.
    cboDAQCardType = NewCombo(fraDAQCards, QStringLiteral("cboDAQCardType"), false);
    chkBiOption = NewCheck(fraDAQCards, QStringLiteral("with -Bi option"), QStringLiteral("chkBiOption"));
    chk6602CardPresent = NewCheck(fraDAQCards, QStringLiteral("6602 card present"), QStringLiteral("chk6602CardPresent"));
    chkP7886Present = NewCheck(fraDAQCards, QStringLiteral("P7886 card present"), QStringLiteral("chkP7886Present"));
    chkP7887Present = NewCheck(fraDAQCards, QStringLiteral("P7887 card present"), QStringLiteral("chkP7887Present"));
    chkP7888Present = NewCheck(fraDAQCards, QStringLiteral("P7888 card present"), QStringLiteral("chkP7888Present"));
    grid->addWidget(new QLabel(QStringLiteral("DAQ1:"), fraDAQCards), 0, 0);
    grid->addWidget(cboDAQCardType, 0, 1);
    grid->addWidget(chkBiOption, 1, 1);
    // The 6602 and P7886 ticks span columns 0 and 1, under the label and list of the first column.
    grid->addWidget(chk6602CardPresent, 2, 0, 1, 2);
    grid->addWidget(chkP7886Present, 3, 0, 1, 2);
    grid->addWidget(chkP7887Present, 0, 2);
    grid->addWidget(chkP7888Present, 1, 2);
    // The -Bi option belongs to the hub's own TDC card only.
    connect(cboDAQCardType, &QComboBox::currentIndexChanged, this,
            [this](int index) { chkBiOption->setVisible(index == ConfigValues::CardTypeHubTDC); });
}

// Four mounts, mount i in grid row i + 1, under an "Address" heading in column 1.
void AFConfigurator::BuildFocusMountsPage() {
    fraFocusMounts = BuildFrame(this, QStringLiteral("Focus Mounts"), QStringLiteral("fraFocusMounts"));
    auto* grid = new QGridLayout(fraFocusMounts);
    grid->setVerticalSpacing(2);
    grid->addWidget(new QLabel(QStringLiteral("Address"), fraFocusMounts), 0, 1);
    for (int i = 0; i < 4; ++i) {
        chkFocusMountPresent[i] =
            NewCheck(fraFocusMounts, QStringLiteral("Focus %1 Present").arg(i + 1), BuildIndexed("chkFocusMountPresent", i));
        // Editable, so an address outside the entries can be typed and is checked before saving.
        cboFocusMountAddress[i] = NewCombo(fraFocusMounts, BuildIndexed("cboFocusMountAddress", i), true);
        grid->addWidget(chkFocusMountPresent[i], i + 1, 0);
        grid->addWidget(cboFocusMountAddress[i], i + 1, 1);
    }
}

void AFConfigurator::BuildStirrersPage() {
    fraStirrers = BuildFrame(this, QStringLiteral("Stirrers"), QStringLiteral("fraStirrers"));
    auto* column = new QVBoxLayout(fraStirrers);
    column->setSpacing(2);
    for (int i = 0; i < 4; ++i) {
        // Captions count from 1, while names keep the array index, so "Stirrer 1 Present" is
        // chkStirrerPresent(0).
        chkStirrerPresent[i] = NewCheck(fraStirrers, QStringLiteral("Stirrer %1 Present").arg(i + 1), BuildIndexed("chkStirrerPresent", i));
        column->addWidget(chkStirrerPresent[i]);
    }
}

void AFConfigurator::BuildTurretPage() {
    fraTurret = BuildFrame(this, QStringLiteral("Sample turret"), QStringLiteral("fraTurret"));
    // One row: the tick, then the ID label and its edit.
    auto* row = new QHBoxLayout(fraTurret);
    chkTurretPresent = NewCheck(fraTurret, QStringLiteral("Turret present"), QStringLiteral("chkTurretPresent"));
    txtTurretName = NewEdit(fraTurret, QStringLiteral("txtTurretName"));
    row->addWidget(chkTurretPresent);
    row->addWidget(new QLabel(QStringLiteral("ID"), fraTurret));
    row->addWidget(txtTurretName);
}

void AFConfigurator::BuildTemperatureControllerPage() {
    fraTemperatureController = BuildFrame(this, QStringLiteral("Temperature Controller"), QStringLiteral("fraTemperatureController"));
    auto* grid = new QGridLayout(fraTemperatureController);
    grid->setVerticalSpacing(2);
    chkTempControlPresent = NewCheck(fraTemperatureController, QStringLiteral("Controller present"), QStringLiteral("chkTempControlPresent"));
    chkTempControlEnabled = NewCheck(fraTemperatureController, QStringLiteral("Controller enabled"), QStringLiteral("chkTempControlEnabled"));
    // The type list is fixed while the port list is editable. The port's registry section follows
    // the stored type (m_tempPortSection).
    cboTempControllerType = NewCombo(fraTemperatureController, QStringLiteral("cboTempControllerType"), false);
    cboTempControllerPort = NewCombo(fraTemperatureController, QStringLiteral("cboTempControllerPort"), true);
    grid->addWidget(chkTempControlPresent, 0, 0);
    grid->addWidget(chkTempControlEnabled, 1, 0);
    grid->addWidget(new QLabel(QStringLiteral("Type:"), fraTemperatureController), 0, 1);
    grid->addWidget(cboTempControllerType, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("Port:"), fraTemperatureController), 1, 1);
    grid->addWidget(cboTempControllerPort, 1, 2);
}

void AFConfigurator::BuildMicroscopePage() {
    fraMicroscope = BuildFrame(this, QStringLiteral("Microscope"), QStringLiteral("fraMicroscope"));
    auto* grid = new QGridLayout(fraMicroscope);
    grid->setVerticalSpacing(2);
    chkMicroscopePresent = NewCheck(fraMicroscope, QStringLiteral("Present"), QStringLiteral("chkMicroscopePresent"));
    grid->addWidget(chkMicroscopePresent, 0, 0);

    auto* stage = BuildFrame(fraMicroscope, QStringLiteral("Stage"), QStringLiteral("fraStage"));
    auto* stageGrid = new QGridLayout(stage);
    stageGrid->setVerticalSpacing(2);
    // Owned by the window and exclusive by default, so at most one stage is chosen. Button ids 0
    // and 1 match the optMicroStage indices.
    m_stageGroup = new QButtonGroup(this);
    static const char* const stages[2] = {"Marzhauser", "Prior"};
    stageGrid->addWidget(new QLabel(QStringLiteral("Type:"), stage), 0, 0);
    for (int i = 0; i < 2; ++i) {
        optMicroStage[i] = new QRadioButton(QString::fromLatin1(stages[i]), stage);
        optMicroStage[i]->setObjectName(BuildIndexed("optMicroStage", i));
        m_stageGroup->addButton(optMicroStage[i], i);
        // Radio buttons are made here rather than through NewCheck, so they are passed to
        // WatchEdits directly.
        WatchEdits(optMicroStage[i]);
        stageGrid->addWidget(optMicroStage[i], 0, i + 1);
    }
    cboMicroscopeStagePort = NewCombo(stage, QStringLiteral("cboMicroscopeStagePort"), true);
    cboMicroscopeStageBaudRate = NewCombo(stage, QStringLiteral("cboMicroscopeStageBaudRate"), true);
    stageGrid->addWidget(new QLabel(QStringLiteral("Port:"), stage), 1, 0);
    // Port and baud-rate lists span both radio-button columns.
    stageGrid->addWidget(cboMicroscopeStagePort, 1, 1, 1, 2);
    stageGrid->addWidget(new QLabel(QStringLiteral("BaudRate:"), stage), 2, 0);
    stageGrid->addWidget(cboMicroscopeStageBaudRate, 2, 1, 1, 2);
    // The stage frame fills rows 1 to 3 of column 0, and the backlash frame the same rows of
    // column 1.
    grid->addWidget(stage, 1, 0, 3, 1);

    auto* backlash = BuildFrame(fraMicroscope, QStringLiteral("Backlash"), QStringLiteral("fraBacklash"));
    auto* backGrid = new QGridLayout(backlash);
    backGrid->setVerticalSpacing(2);
    CWxBacklash = NewEdit(backlash, QStringLiteral("CWxBacklash"));
    CWyBacklash = NewEdit(backlash, QStringLiteral("CWyBacklash"));
    CWzBacklash = NewEdit(backlash, QStringLiteral("CWzBacklash"));
    // Gathered only to lay the three axis edits out in one loop; the fields themselves keep the
    // edits.
    QLineEdit* const edits[3] = {CWxBacklash, CWyBacklash, CWzBacklash};
    static const char* const axes[3] = {"X", "Y", "Z"};
    for (int i = 0; i < 3; ++i) {
        edits[i]->setMaximumWidth(70);
        backGrid->addWidget(new QLabel(QString::fromLatin1(axes[i]), backlash), i, 0);
        backGrid->addWidget(edits[i], i, 1);
    }
    grid->addWidget(backlash, 1, 1, 3, 1);

    chkCelvista = NewCheck(fraMicroscope, QStringLiteral("Celvista"), QStringLiteral("chkCelvista"));
    chkNewVessoryn = NewCheck(fraMicroscope, QStringLiteral("New Vessoryn"), QStringLiteral("chkNewVessoryn"));
    // Made row by row, each tick before its button, which is the order Tab takes.
    chkExtendedEdgeFilters = NewCheck(fraMicroscope, QString(), QStringLiteral("chkExtendedEdgeFilters"));
    cmdExtendedEdgeFilters = NewButton(fraMicroscope, QStringLiteral("Extended edge filters"), QStringLiteral("cmdExtendedEdgeFilters"));
    chkExtendedEmissionFilters = NewCheck(fraMicroscope, QString(), QStringLiteral("chkExtendedEmissionFilters"));
    cmdExtendedEmissionFilters =
        NewButton(fraMicroscope, QStringLiteral("Extended emission filters"), QStringLiteral("cmdExtendedEmissionFilters"));
    // Both buttons start disabled to match their unticked boxes. stateChanged fires only on a
    // change, so a box loaded as unticked leaves its button disabled.
    cmdExtendedEdgeFilters->setEnabled(false);
    cmdExtendedEmissionFilters->setEnabled(false);
    // Room around each caption, as the page's other buttons have: the longer caption sets the
    // column's width and would otherwise touch its button's edges.
    for (QPushButton* b : {cmdExtendedEdgeFilters, cmdExtendedEmissionFilters})
        b->setMinimumWidth(b->sizeHint().width() + 2 * b->fontMetrics().horizontalAdvance(QLatin1Char('M')));
    grid->addWidget(chkCelvista, 0, 2);
    grid->addWidget(chkNewVessoryn, 1, 2);
    auto* edgeRow = new QHBoxLayout;
    edgeRow->addWidget(chkExtendedEdgeFilters);
    // Stretch factor 1 gives the button the row's spare width, while the tick keeps its own size.
    edgeRow->addWidget(cmdExtendedEdgeFilters, 1);
    auto* emissionRow = new QHBoxLayout;
    emissionRow->addWidget(chkExtendedEmissionFilters);
    emissionRow->addWidget(cmdExtendedEmissionFilters, 1);
    grid->addLayout(edgeRow, 2, 2);
    grid->addLayout(emissionRow, 3, 2);
    // A filter-list button works while its box is ticked.
    connect(chkExtendedEdgeFilters, &QCheckBox::stateChanged, this,
            [this](int state) { cmdExtendedEdgeFilters->setEnabled(state == Qt::Checked); });
    connect(chkExtendedEmissionFilters, &QCheckBox::stateChanged, this,
            [this](int state) { cmdExtendedEmissionFilters->setEnabled(state == Qt::Checked); });
    connect(cmdExtendedEdgeFilters, &QPushButton::clicked, this, [this] { cmdExtendedEdgeFilters_Click(); });
    connect(cmdExtendedEmissionFilters, &QPushButton::clicked, this, [this] { cmdExtendedEmissionFilters_Click(); });
}

void AFConfigurator::BuildUtilitiesPage() {
    fraUtilities = BuildFrame(this, QStringLiteral("Utilities"), QStringLiteral("fraUtilities"));
    auto* grid = new QGridLayout(fraUtilities);
    UseExc1Arm = NewButton(fraUtilities, QStringLiteral("Excitation1 arm active"), QStringLiteral("UseExc1Arm"));
    UseExc2Arm = NewButton(fraUtilities, QStringLiteral("Excitation2 arm active"), QStringLiteral("UseExc2Arm"));
    BtnExportConfig = NewButton(fraUtilities, QStringLiteral("Export config"), QStringLiteral("BtnExportConfig"));
    BtnCleanMRUs = NewButton(fraUtilities, QStringLiteral("Clean MRUs"), QStringLiteral("BtnCleanMRUs"));
    grid->addWidget(UseExc1Arm, 0, 0);
    grid->addWidget(UseExc2Arm, 1, 0);
    grid->addWidget(BtnExportConfig, 0, 1);
    grid->addWidget(BtnCleanMRUs, 1, 1);
    connect(UseExc1Arm, &QPushButton::clicked, this, [this] { UseExc1Arm_Click(); });
    connect(UseExc2Arm, &QPushButton::clicked, this, [this] { UseExc2Arm_Click(); });
    // The export is a plain call into MConfigExport and uses nothing of the window, so the lambda
    // captures nothing.
    connect(BtnExportConfig, &QPushButton::clicked, this, [] { MConfigExport::BtnExportConfigClick(); });
    connect(BtnCleanMRUs, &QPushButton::clicked, this, [this] { BtnCleanMRUs_Click(); });
}

// Order matters: PlacePages reads every frame's size hint, so all pages must exist first.
// OrderTabs walks the focus chain, which holds every control only once all are made.
void AFConfigurator::BuildPages() {
    BuildMonochromatorsPage();
    BuildPolarisersPage();
    BuildHubPage();
    BuildDAQCardsPage();
    BuildFocusMountsPage();
    BuildStirrersPage();
    BuildTurretPage();
    BuildTemperatureControllerPage();
    BuildMicroscopePage();
    BuildUtilitiesPage();
    PlacePages();
    OrderTabs();
}

void AFConfigurator::OrderTabs() {
    // The shell is made before the pages, so its OK and Cancel would come straight after the
    // list. Each page's fields keep the order in which the page was built.
    QList<QWidget*> order{lstComponents};
    // Walks the window's focus chain, which follows creation order, from the window round to
    // itself. It keeps the widgets inside frame that take Tab. For page 0 this yields
    // chkMonoPresent(0), chkMonoEnable(0), txtMonoName(0) and so on, row by row.
    const auto fieldsOf = [this](QWidget* frame) {
        QList<QWidget*> fields;
        // The chain is circular, so the walk ends on returning to the window; the null test also
        // ends it.
        for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain())
            // An editable list's own line edit passes its focus to the list, which stands for it.
            if (frame->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy()) fields << w;
        return fields;
    };
    for (int i = 0; i < PageCount; ++i) {
        order << fieldsOf(PageFrame(i));
        // The advanced button and its frame follow page 0's fields, matching where PlacePages puts
        // them below that page. Hidden pages stay in the chain, and Qt skips hidden widgets when
        // tabbing.
        if (i == 0) order << btnMonoAdvanced << fieldsOf(fraRQMonos);
    }
    order << btnOK << btnCancel;
    // Links neighbours pairwise: n widgets take n - 1 calls, from the list to Cancel.
    for (qsizetype i = 0; i + 1 < order.size(); ++i) setTabOrder(order.at(i), order.at(i + 1));
}

// Every page frame sits at the same spot; a frame is as drawn unless its controls need more
// room, and the window grows to hold the largest.
void AFConfigurator::PlacePages() {
    // Top-left corner shared by all ten frames; the two figures below are the window's smallest
    // right and bottom edges.
    const QPoint origin(Twips::ToPixels(3120), Twips::ToPixels(600));
    int right = Twips::ToPixels(12525);
    int bottom = Twips::ToPixels(3705);
    for (int i = 0; i < PageCount; ++i) {
        QGroupBox* frame = PageFrame(i);
        const QSize drawn(Twips::ToPixels(kBuildFrameTwips[i][0]), Twips::ToPixels(kBuildFrameTwips[i][1]));
        // For example, a frame drawn 300 x 100 pixels whose controls want 280 x 130 gets 300 x
        // 130: each side takes the larger figure.
        const QSize size = drawn.expandedTo(frame->sizeHint());
        frame->setGeometry(QRect(origin, size));
        // Keeps a 12-pixel margin to the right and below the largest frame.
        right = std::max(right, origin.x() + size.width() + 12);
        bottom = std::max(bottom, origin.y() + size.height() + 12);
    }
    // The advanced button and its frame go below the Monochromators page.
    const int advancedTop = std::max(Twips::ToPixels(2520), fraMonos->geometry().bottom() + 8);
    btnMonoAdvanced->move(Twips::ToPixels(3120), advancedTop);
    // The RQ frame takes its drawn size unless its three ticks need more, and it starts at the
    // advanced button's top.
    const QSize rqSize = QSize(Twips::ToPixels(5295), Twips::ToPixels(975)).expandedTo(fraRQMonos->sizeHint());
    fraRQMonos->setGeometry(QRect(QPoint(Twips::ToPixels(4680), advancedTop), rqSize));
    right = std::max(right, fraRQMonos->geometry().right() + 12);
    bottom = std::max(bottom, fraRQMonos->geometry().bottom() + 12);
    // The note on held values takes a line below everything else.
    const int noteWidth = right - 2 * Twips::ToPixels(240);
    lblHeld->setGeometry(Twips::ToPixels(240), bottom, noteWidth, lblHeld->heightForWidth(noteWidth));
    // A fixed size, so the window cannot be resized. Its height adds the note and an 8-pixel
    // margin below the lowest frame.
    setFixedSize(right, bottom + lblHeld->height() + 8);
}
