/*
 * Implements the converter's main window and the standard dialogs it uses. CreateControls builds
 * the widgets, then FormCreate loads the saved settings and field histories. The folder and file
 * buttons ask through IWindowDialogs and add the answers to the combo box histories. Start hands a
 * TBatchRequest to a jthread running RunBatch. TEvents forwards the worker's reports by queued
 * invocation to the window's thread, where Enqueue runs them one after another, so a message box
 * shown for one report holds back the next. Closing during a batch only requests a stop and
 * repeats the close once OnBatchFinished runs; settings are written once, in FormDestroy.
 */
#include "gui/LorvaneMain.h"

#include <algorithm>
#include <filesystem>

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/Environment.h"
#include "gui/Dialogs.h"
#include "gui/ShellDirDialog.h"
#include "support/Error.h"
#include "support/IniFile.h"
#include "support/Paths.h"
#include "support/Translate.h"

namespace lorvane::gui {

namespace fs = std::filesystem;

// ---- the standard boxes and the file dialog

bool TStandardDialogs::Confirm(const std::string& Caption, const std::string& Text)
{
    return ConfirmDialog(Caption, Text, dmActiveForm);
}

void TStandardDialogs::Info(const std::string& Caption, const std::string& Text) { InfoDialog(Caption, Text, dmActiveForm); }

void TStandardDialogs::Error(const std::string& Caption, const std::string& Text) { ErrorDialog(Caption, Text, dmActiveForm); }

std::vector<std::string> TStandardDialogs::OpenImageFiles(const std::string& Title, const std::string& Filter,
                                                          const std::string& Folder)
{
    // Each parsed filter becomes a Qt name filter, e.g. description "Images" with patterns *.png
    // and *.tga gives "Images (*.png *.tga)".
    QStringList filters;
    for (const TDialogFilter& f : ParseDialogFilter(Filter)) {
        QStringList patterns;
        for (const std::string& p : f.Patterns) patterns << ToQt(p);
        filters << ToQt(f.Description).trimmed() + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    QFileDialog dialog(owner_, ToQt(Title), QFile::decodeName(Folder.c_str()));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilters(filters);
    std::vector<std::string> files;
    // An empty list means the dialog was cancelled.
    if (dialog.exec() == QDialog::Accepted)
        for (const QString& f : dialog.selectedFiles()) files.push_back(FileNameFromQt(f));
    return files;
}

TStandardDialogs::TStandardDialogs(QWidget* owner) : owner_(owner) {}

TStandardDialogs::~TStandardDialogs() = default;

bool TStandardDialogs::ChooseFolder(const std::string& Title, bool Hidden, bool FileView, bool ZipAsFiles,
                                    const std::string& HomeDir, std::string& Dir)
{
    // Created on first use and then kept, so every later call reuses the same dialog object.
    if (!ShellDirDialog) ShellDirDialog = std::make_unique<TShellDirDialog>(owner_);
    return ShellDirDialog->Execute(Title, Hidden, FileView, ZipAsFiles, HomeDir, Dir);
}

// ---- batch events: from the worker to this thread

class TfrmLorvane::TEvents final : public IBatchEvents {
public:
    explicit TEvents(TfrmLorvane* window) : window_(window) {}

    // Called on the worker thread; each report is copied into a lambda and posted, and no widget
    // is touched here.
    void BatchStarted(std::size_t total) override
    {
        Post([total](TfrmLorvane* w) { w->OnBatchStarted(total); });
    }
    void FileStarted(std::size_t, std::size_t, const std::string&, const std::string& display) override
    {
        // display is captured by value, because the worker's string may be gone by the time the
        // queued call runs.
        Post([display](TfrmLorvane* w) { w->lblStatus->setText(ToQt(FileStatusText(display))); });
    }
    void FileFinished(const TFileReport& report) override
    {
        Post([report](TfrmLorvane* w) { w->OnFileFinished(report); });
    }
    // The worker reports the end itself once RunBatch has returned, which
    // also covers a batch that never started.
    void BatchFinished(const TBatchResult&) override {}

    // Two hops: the queued invokeMethod moves the call into the window's thread, and there Enqueue
    // puts it behind any step still running, so steps keep their posting order even while a modal
    // box is open.
    void Post(std::function<void(TfrmLorvane*)> step)
    {
        // The queued lambda captures the window pointer, not this TEvents, so it does not depend
        // on this object staying alive.
        TfrmLorvane* w = window_;
        QMetaObject::invokeMethod(
            w, [w, step = std::move(step)] { w->Enqueue([w, step] { step(w); }); }, Qt::QueuedConnection);
    }

private:
    TfrmLorvane* window_;
};

// ---- the window

namespace {

// Prefers the desktop theme's icon of that name and falls back to the style's standard pixmap when
// the theme has none.
QIcon ThemeIcon(const QWidget* w, const char* name, QStyle::StandardPixmap fallback)
{
    return QIcon::fromTheme(QString::fromLatin1(name), w->style()->standardIcon(fallback));
}

QToolButton* FolderButton(QWidget* parent, const char* name, const QIcon& icon, const std::string& hint)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setIcon(icon);
    b->setAutoRaise(true);  // flat until hovered
    b->setToolTip(ToQt(hint));
    return b;
}

QComboBox* HistoryBox(QWidget* parent, const char* name)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setEditable(true);
    // Typing into a field does not add it to the history.
    c->setInsertPolicy(QComboBox::NoInsert);
    // The drop-down shows up to kHistoryCount entries at once.
    c->setMaxVisibleItems(kHistoryCount);
    // Long entries must not widen the window.
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    c->setMinimumContentsLength(32);
    c->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return c;
}

// Items and SetItems carry a combo box's list as std::string, for the histories and the saved
// settings.
std::vector<std::string> Items(const QComboBox* c)
{
    std::vector<std::string> list;
    for (int i = 0; i < c->count(); ++i) list.push_back(FromQt(c->itemText(i)));
    return list;
}

void SetItems(QComboBox* c, const std::vector<std::string>& list)
{
    c->clear();
    for (const std::string& s : list) c->addItem(ToQt(s));
}

}  // namespace

// A dialogs object passed in is only borrowed; with none, the window creates its own
// TStandardDialogs, owned here and parented on this window.
TfrmLorvane::TfrmLorvane(IWindowDialogs* Dialogs, QWidget* Parent) : QWidget(Parent)
{
    if (Dialogs) {
        dialogs_ = Dialogs;
    } else {
        ownDialogs_ = std::make_unique<TStandardDialogs>(this);
        dialogs_ = ownDialogs_.get();
    }
    setObjectName(QStringLiteral("frmLorvane"));
    CreateControls();
    FormCreate();
}

TfrmLorvane::~TfrmLorvane()
{
    // The worker reports to this window: it must be gone first.
    if (worker_.joinable()) {
        // request_stop asks RunBatch to end early; join then waits for it and for the worker's
        // final post to return.
        worker_.request_stop();
        worker_.join();
    }
}

void TfrmLorvane::CreateControls()
{
    setWindowTitle(ToQt(_("Convert images to EPS")));

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);

    // Each label is linked to its field with setBuddy, so keyboard focus reached through the label
    // goes to the field.
    auto label = [&](const char* name, const char* text, QComboBox* buddy) {
        auto* l = new QLabel(ToQt(_(text)), Panel1);
        l->setObjectName(QString::fromLatin1(name));
        l->setBuddy(buddy);
        return l;
    };
    edtImgDir = HistoryBox(Panel1, "edtImgDir");
    edtImgFiles = HistoryBox(Panel1, "edtImgFiles");
    edtEpsDir = HistoryBox(Panel1, "edtEpsDir");
    Label1 = label("Label1", "Image folder:", edtImgDir);
    Label2 = label("Label2", "Files:", edtImgFiles);
    Label3 = label("Label3", "EPS folder:", edtEpsDir);
    // One icon object serves both folder buttons.
    const QIcon folderIcon = ThemeIcon(this, "folder-open", QStyle::SP_DirOpenIcon);
    btnImgDir = FolderButton(Panel1, "btnImgDir", folderIcon, _("Folder to image files"));
    btnImgFiles = FolderButton(Panel1, "btnImgFiles", ThemeIcon(this, "document-open", QStyle::SP_DialogOpenButton),
                               _("Select image files"));
    btnEpsDir = FolderButton(Panel1, "btnEpsDir", folderIcon, _("Folder to EPS output"));

    auto* fields = new QGridLayout;
    // Only the middle column, the combo boxes, takes extra width.
    fields->setColumnStretch(1, 1);
    const std::pair<QLabel*, std::pair<QComboBox*, QToolButton*>> rows[] = {
        {Label1, {edtImgDir, btnImgDir}}, {Label2, {edtImgFiles, btnImgFiles}}, {Label3, {edtEpsDir, btnEpsDir}}};
    for (int r = 0; r < 3; ++r) {
        fields->addWidget(rows[r].first, r, 0);
        fields->addWidget(rows[r].second.first, r, 1);
        fields->addWidget(rows[r].second.second, r, 2);
    }

    gpbOptions = new QGroupBox(ToQt(_("Options")), Panel1);
    gpbOptions->setObjectName(QStringLiteral("gpbOptions"));
    auto check = [&](const char* name, const char* text) {
        auto* c = new QCheckBox(ToQt(_(text)), gpbOptions);
        c->setObjectName(QString::fromLatin1(name));
        return c;
    };
    cbCompress = check("cbCompress", "Compress");
    cbColor = check("cbColor", "Color");
    cbInvert = check("cbInvert", "Invert grayscale");
    auto* options = new QHBoxLayout(gpbOptions);
    for (QCheckBox* c : {cbCompress, cbColor, cbInvert}) options->addWidget(c);
    options->addStretch(1);

    rgRotate = new QGroupBox(ToQt(_("Rotate to left")), Panel1);
    rgRotate->setObjectName(QStringLiteral("rgRotate"));
    // The button group gives each radio button its rotation index 0–3 as id; CurrentSettings reads
    // it back with checkedId and FormCreate checks a button by it.
    rgRotateItems = new QButtonGroup(rgRotate);
    auto* rotations = new QHBoxLayout(rgRotate);
    const char* const kItems[] = {"0°", "90°", "180°", "270°"};
    for (int i = 0; i < 4; ++i) {
        auto* r = new QRadioButton(ToQt(_(kItems[i])), rgRotate);
        r->setObjectName(QStringLiteral("rgRotate%1").arg(i));
        rgRotateItems->addButton(r, i);
        rotations->addWidget(r, 1);
    }
    // 0° stays checked until FormCreate restores the saved choice.
    rgRotateItems->button(0)->setChecked(true);

    btnStart = new QToolButton(Panel1);
    btnStart->setObjectName(QStringLiteral("btnStart"));
    btnStart->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    const int large = style()->pixelMetric(QStyle::PM_LargeIconSize);
    btnStart->setIconSize(QSize(large, large));
    QFont bold = btnStart->font();
    bold.setBold(true);
    btnStart->setFont(bold);
    btnStart->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    // Wide enough for "Start" and "Cancel" in either language, so it does not jump.
    const QFontMetrics boldMetrics(bold);
    int startWidth = 0;
    for (const char* t : {"Start", "Cancel"}) startWidth = std::max(startWidth, boldMetrics.horizontalAdvance(ToQt(_(t))));
    // The minimum is the wider caption plus four average characters, but at least two large icons,
    // e.g. text 60 px, character 7 px, icon 32 px gives max(88, 64) = 88.
    btnStart->setMinimumWidth(std::max(startWidth + 4 * boldMetrics.averageCharWidth(), large * 2));

    auto* groups = new QVBoxLayout;
    groups->addWidget(gpbOptions);
    groups->addWidget(rgRotate);
    auto* lower = new QHBoxLayout;
    lower->addLayout(groups, 1);
    lower->addWidget(btnStart);

    auto* panel = new QVBoxLayout(Panel1);
    panel->addLayout(fields);
    panel->addLayout(lower);

    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    // Room for the status of a file name shortened to 44 characters (with a
    // sixth more, as names differ in width); longer texts never widen the window.
    lblStatus->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    const int typical = lblStatus->fontMetrics().horizontalAdvance(ToQt(
        SafeFormat(_("File: %s"), {ShortenPath("/home/lorvane/Pictures/Holidays/2024/Sea/Beach-At-Sunset-042.png", 44)})));
    // E.g. a typical text 300 px wide gives a minimum width of 350 px.
    lblStatus->setMinimumWidth(typical * 7 / 6);
    pgbProgress = new QProgressBar(this);
    pgbProgress->setObjectName(QStringLiteral("pgbProgress"));
    // A range of 0 to 1 keeps the bar empty instead of showing Qt's busy indicator for 0 to 0;
    // OnBatchStarted sets the real range.
    pgbProgress->setRange(0, 1);
    pgbProgress->setValue(0);
    // %v/%m shows e.g. "3/12"; the fixed width fits five digits on each side.
    pgbProgress->setFormat(QStringLiteral("%v/%m"));
    pgbProgress->setTextVisible(false);  // until a batch has started
    pgbProgress->setFixedWidth(boldMetrics.horizontalAdvance(QStringLiteral("00000/00000")) + 2 * boldMetrics.averageCharWidth());
    btnInfo = new QToolButton(this);
    btnInfo->setObjectName(QStringLiteral("btnInfo"));
    btnInfo->setIcon(ThemeIcon(this, "help-about", QStyle::SP_MessageBoxInformation));
    btnQuit = new QPushButton(ThemeIcon(this, "application-exit", QStyle::SP_DialogCloseButton), ToQt(_("Quit")), this);
    btnQuit->setObjectName(QStringLiteral("btnQuit"));
    btnQuit->setAutoDefault(false);
    // The Info button is made square at the Quit button's height so the two line up.
    const int rowHeight = btnQuit->sizeHint().height();
    btnInfo->setFixedSize(rowHeight, rowHeight);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(lblStatus, 1);
    bottom->addWidget(pgbProgress);
    bottom->addSpacing(boldMetrics.averageCharWidth());
    bottom->addWidget(btnInfo);
    bottom->addWidget(btnQuit);

    auto* window = new QVBoxLayout(this);
    window->setContentsMargins(5, 5, 5, 5);
    window->addWidget(Panel1);
    window->addStretch(1);  // a taller window keeps the status line at the bottom
    window->addLayout(bottom);

    // Gives Start its idle caption, tooltip and icon before the window is first shown.
    SetRunning(false);
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Escape goes through Quit and so through closeEvent, including the wait for a running batch.
    connect(esc, &QShortcut::activated, btnQuit, &QPushButton::click);
    connect(btnImgDir, &QToolButton::clicked, this, [this] { btnImgDirClick(); });
    connect(btnEpsDir, &QToolButton::clicked, this, [this] { btnEpsDirClick(); });
    connect(btnImgFiles, &QToolButton::clicked, this, [this] { btnImgFilesClick(); });
    connect(cbColor, &QCheckBox::clicked, this, [this] { cbColorClick(); });
    connect(btnInfo, &QToolButton::clicked, this, [this] { btnInfoClick(); });
    connect(btnQuit, &QPushButton::clicked, this, [this] { btnQuitClick(); });
    connect(btnStart, &QToolButton::clicked, this, [this] { btnConvertClick(); });
}

void TfrmLorvane::FormCreate()
{
    std::tie(AppPath, DefPath) = GetAppPaths();
    std::tie(ProgVersName, ProgVersDate) = ProgramVersionStrings();
    Ininame = SettingsFileName(AppPath);

    const TWindowSettings s = LoadWindowSettings(Ininame);
    cbCompress->setChecked(s.Compress);
    cbColor->setChecked(s.Color);
    cbInvert->setChecked(s.Invert);
    rgRotateItems->button(s.Rotate)->setChecked(true);
    // Called by hand because setChecked does not emit clicked, so cbInvert's enabled state is set
    // here.
    cbColorClick();
    const std::pair<QComboBox*, const std::vector<std::string>*> histories[] = {
        {edtImgDir, &s.Source}, {edtImgFiles, &s.Files}, {edtEpsDir, &s.Dest}};
    for (const auto& [box, list] : histories) {
        SetItems(box, *list);
        // The first history entry becomes the field's text; an empty history leaves the field
        // blank with index -1.
        box->setCurrentIndex(list->empty() ? -1 : 0);
    }
    lblStatus->clear();
}

void TfrmLorvane::FormDestroy()
{
    // Settings are written only once, even if more than one close event gets this far.
    if (settingsWritten_) return;
    settingsWritten_ = true;
    try {
        SaveWindowSettings(Ininame, CurrentSettings());
    } catch (const EngineError& e) {
        // A failed save is reported but does not keep the window from closing; the error text is
        // translated through Translate.
        dialogs_->Error(Caption(), e.Text([](const char* domain, const char* text) { return Translate(domain, text); }));
    }
}

TWindowSettings TfrmLorvane::CurrentSettings() const
{
    TWindowSettings s;
    s.Compress = cbCompress->isChecked();
    s.Color = cbColor->isChecked();
    s.Invert = cbInvert->isChecked();
    // checkedId is -1 when no radio button is checked, which stores rotation 0.
    s.Rotate = std::max(0, rgRotateItems->checkedId());
    s.Source = Items(edtImgDir);
    s.Files = Items(edtImgFiles);
    s.Dest = Items(edtEpsDir);
    return s;
}

std::string TfrmLorvane::Caption() const { return FromQt(windowTitle()); }

// Rebuilds the combo box from the list that lorvane::AddToHistory returns, then sets the edit text
// to Text explicitly instead of relying on which entry SetItems leaves current.
void TfrmLorvane::AddToHistory(QComboBox* Box, const std::string& Text)
{
    std::vector<std::string> list = Items(Box);
    lorvane::AddToHistory(list, Text, kHistoryCount);
    SetItems(Box, list);
    Box->setEditText(ToQt(Text));
}

void TfrmLorvane::btnImgDirClick()
{
    // ImageDirRequest derives the dialog's start folder and home folder from the field's text and
    // DefPath.
    const TFolderRequest request = ImageDirRequest(FromQt(edtImgDir->currentText()), DefPath);
    std::string Dir = request.Dir;
    if (!dialogs_->ChooseFolder(_("Folder to image files"), true, true, false, request.HomeDir, Dir)) return;
    // Computed from the fields before AddToHistory changes them; the EPS folder and file patterns
    // it may propose are each added only when present.
    const TImageDirChoice choice = ChooseImageDir(Dir, FromQt(edtEpsDir->currentText()), FromQt(edtImgFiles->currentText()));
    AddToHistory(edtImgDir, Dir);
    if (choice.EpsDir) AddToHistory(edtEpsDir, *choice.EpsDir);
    if (choice.Patterns) AddToHistory(edtImgFiles, *choice.Patterns);
}

void TfrmLorvane::btnEpsDirClick()
{
    const TFolderRequest request =
        EpsDirRequest(FromQt(edtEpsDir->currentText()), FromQt(edtImgDir->currentText()), DefPath);
    std::string Dir = request.Dir;
    if (!dialogs_->ChooseFolder(_("Folder to EPS output"), true, true, false, request.HomeDir, Dir)) return;
    AddToHistory(edtEpsDir, Dir);
}

void TfrmLorvane::btnImgFilesClick()
{
    const std::string dir = FromQt(edtImgDir->currentText());
    std::error_code ec;
    const std::vector<std::string> files =
        dialogs_->OpenImageFiles(_("Select image files"), _(kImageFilesFilter), fs::is_directory(dir, ec) ? dir : DefPath);
    if (files.empty()) return;
    // ChooseImageFiles turns the chosen files into a pattern text and, when it reports one, a
    // folder for the image field.
    const TImageFilesChoice choice = ChooseImageFiles(files, dir);
    if (choice.Folder) AddToHistory(edtImgDir, *choice.Folder);
    AddToHistory(edtImgFiles, choice.Patterns);
}

// cbInvert is disabled while Color is checked.
void TfrmLorvane::cbColorClick() { cbInvert->setEnabled(!cbColor->isChecked()); }

void TfrmLorvane::btnInfoClick() { dialogs_->Info("Lorvane", InfoText(ProgVersName, ProgVersDate)); }

void TfrmLorvane::btnQuitClick() { close(); }

void TfrmLorvane::closeEvent(QCloseEvent* Event)
{
    if (BatchRunning()) {
        // Files in progress finish; the window closes when the batch has ended.
        closePending_ = true;
        // OnBatchFinished calls close again because closePending_ is set, and that second call
        // reaches FormDestroy.
        worker_.request_stop();
        btnStart->setEnabled(false);
        Event->ignore();
        return;
    }
    FormDestroy();
    Event->accept();
}

void TfrmLorvane::SetRunning(bool Running)
{
    btnStart->setText(ToQt(_(Running ? "Cancel" : "Start")));
    btnStart->setToolTip(ToQt(_(Running ? "Stop the conversion" : "Start conversion")));
    btnStart->setIcon(Running ? ThemeIcon(this, "process-stop", QStyle::SP_BrowserStop)
                              : ThemeIcon(this, "media-playback-start", QStyle::SP_MediaPlay));
    // Re-enables Start, which a stop request had disabled.
    btnStart->setEnabled(true);
}

void TfrmLorvane::btnConvertClick()
{
    if (BatchRunning()) {
        worker_.request_stop();
        btnStart->setEnabled(false);  // until the files in progress are done
        return;
    }
    TBatchRequest request;
    request.ImageDir = FromQt(edtImgDir->currentText());
    request.Patterns = FromQt(edtImgFiles->currentText());
    request.EpsDir = FromQt(edtEpsDir->currentText());
    // Nothing starts with an empty pattern field.
    if (request.Patterns.empty()) return;
    const TFolderCheck folder =
        PrepareEpsFolder(request.EpsDir, [this](const std::string& question) { return dialogs_->Confirm(Caption(), question); });
    if (folder.state == TFolderState::Declined) return;
    if (folder.state == TFolderState::Failed) {
        dialogs_->Error(Caption(), SafeFormat(_("Cannot create the EPS folder %s: %s"), {request.EpsDir, folder.reason}));
        return;
    }
    request.Options = WindowOptions(CurrentSettings());
    // One picture at a time, as the status line shows it.
    request.Jobs = 1;
    // The hook is copied into the request, so SetBeforeConvert affects only batches started later.
    request.BeforeConvert = beforeConvert_;

    // A fresh TEvents for each batch; the worker holds only its raw pointer, which stays valid
    // until OnBatchFinished resets it after the join.
    events_ = std::make_unique<TEvents>(this);
    SetRunning(true);
    // RunBatch gets the jthread's stop token; the end is posted through the same queue, so it runs
    // after every file report.
    worker_ = std::jthread([request = std::move(request), events = events_.get()](std::stop_token stop) {
        const TBatchResult result = RunBatch(request, *events, stop);
        events->Post([result](TfrmLorvane* w) { w->OnBatchFinished(result); });
    });
}

// A call made while a step runs, e.g. from the event loop of a modal error box, only appends; the
// outermost call drains the queue in order. E.g. file 1's report shows an error, file 2's report
// arrives meanwhile and waits until the box closes.
void TfrmLorvane::Enqueue(std::function<void()> Step)
{
    steps_.push_back(std::move(Step));
    if (stepping_) return;
    stepping_ = true;
    while (!steps_.empty()) {
        // Moved out and popped before it runs, so a step that enqueues more does not disturb the
        // front of the queue.
        const std::function<void()> step = std::move(steps_.front());
        steps_.pop_front();
        step();
    }
    stepping_ = false;
}

void TfrmLorvane::OnBatchStarted(std::size_t Total)
{
    // A zero total still gets range 0–1, which keeps the busy indicator away, and the text stays
    // hidden; e.g. 12 files give 0–12.
    pgbProgress->setRange(0, static_cast<int>(std::max<std::size_t>(Total, 1)));
    pgbProgress->setValue(0);
    pgbProgress->setTextVisible(Total > 0);
}

void TfrmLorvane::OnFileFinished(const TFileReport& Report)
{
    // index is zero-based, so the first finished file shows 1.
    pgbProgress->setValue(static_cast<int>(Report.index + 1));
    // No error boxes are shown while a close is pending.
    if (!Report.result.ok && !closePending_)
        dialogs_->Error(Caption(), ConvertErrorText(Report.display, Report.result.Reason()));
}

void TfrmLorvane::OnBatchFinished(const TBatchResult& Result)
{
    // The worker's last action was posting this step, so join returns promptly; afterwards
    // BatchRunning is false.
    worker_.join();
    events_.reset();
    // A finished, uncancelled batch shows the bar full; a cancelled one keeps the count it
    // reached.
    if (!Result.cancelled && Result.total > 0) pgbProgress->setValue(pgbProgress->maximum());
    if (const auto status = StatusAfterBatch(Result)) lblStatus->setText(ToQt(*status));
    SetRunning(false);
    if (Result.failure && !closePending_) dialogs_->Error(Caption(), Result.Error());
    // The close deferred by closeEvent now goes through, and FormDestroy saves the settings.
    if (closePending_) close();
}

}  // namespace lorvane::gui
