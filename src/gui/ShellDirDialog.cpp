/*
 * Runs a folder picker built on two file-system models: one holds only folders for the tree, the
 * other only files for the optional right-hand list. The tree's current index drives the rest:
 * TreeSelectionChanged copies it into the editable folder field and re-roots the list. The field's
 * text decides through UpdateOk whether OK is enabled, and it becomes Execute's result. The tree
 * model reads folders in the background, so SetTreePath stores pendingPath_ and the
 * directoryLoaded handler selects and expands it once it has been read. LoadFromIni sets where
 * history and geometry are kept, and the destructor writes them back through SaveToIni.
 */
#include "gui/ShellDirDialog.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStyle>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "gui/Dialogs.h"
#include "gui/SelectDialog.h"
#include "support/IniFile.h"
#include "support/Paths.h"
#include "support/ShellHelpers.h"
#include "support/SystemFolders.h"
#include "support/Translate.h"

namespace fs = std::filesystem;

namespace lorvane::gui {

namespace {

// Translated text from the "dialogs" domain.
std::string T(const char* text) { return Translate("dialogs", text); }
QString Q(const std::string& text) { return ToQt(text); }
// Converts a local 8-bit path with Qt's file-name decoding, the form in which both models' paths
// are looked up.
QString QPath(const std::string& path) { return QFile::decodeName(path.c_str()); }

// False for an empty path and for any file-system error, so a vanished or unreadable path counts
// as not a folder.
bool IsDirectory(const std::string& path)
{
    std::error_code ec;
    return !path.empty() && fs::is_directory(path, ec);
}

// Network paths this system cannot browse: UNC names and smb:// addresses.
bool IsNetworkPath(const std::string& path)
{
    return path.rfind("//", 0) == 0 || path.rfind("\\\\", 0) == 0 || LowerCase(path.substr(0, 6)) == "smb://";
}

// Strips any number of trailing slashes but keeps a lone "/": "/home/a//" becomes "/home/a", and
// "/" stays "/".
std::string WithoutTrailingSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// Root shown by the Computer button and the fallback root whenever SetRoot cannot find a path in
// the model.
constexpr const char* kComputerRoot = "/";

}  // namespace

int ShellDeleteItem(QWidget*, const std::string& Name)
{
    const std::string path = WithoutTrailingSlash(Name);
    std::error_code ec;
    // symlink_status means a dangling link still counts as existing, and the link itself is
    // trashed. When the status lookup fails, ec is set and the path is reported as not found.
    if (!fs::exists(fs::symlink_status(path, ec))) return kShellFileNotFound;
    // Every failure of moveToTrash is reported with the same code 5.
    return QFile::moveToTrash(QPath(path)) ? kShellOk : 5;
}

// Only the single name is forwarded; the progress title is dropped.
int ShellDeleteFiles(QWidget* Owner, const std::string& Name, const std::string&) { return ShellDeleteItem(Owner, Name); }

TShellDirDialog::TShellDirDialog(QWidget* Parent)
    : QDialog(Parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::WindowSystemMenuHint)
{
    setObjectName(QStringLiteral("ShellDirDialog"));
    CreateControls();
    // The same 801 pixel width is split 411/390 by the splitter below.
    resize(801, 406);
    if (const QScreen* s = screen()) {
        const QRect area = s->geometry();
        // Centres on the screen's full geometry, which includes any panels or task bars.
        move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
    }
    // The probe answers at once, so start-up never waits for it.
    spbNetwork->setVisible(Smb1ClientEnabled());
}

TShellDirDialog::~TShellDirDialog() { SaveToIni(); }

void TShellDirDialog::CreateControls()
{
    setWindowTitle(Q(T("Select directory")));
    const auto named = [](QObject* o, const char* name) { o->setObjectName(QString::fromLatin1(name)); };

    treeModel_ = new QFileSystemModel(this);
    // The tree lists folders and drives only; Execute adds hidden entries when asked.
    treeModel_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    // Setting the root path makes the model start reading and watching from "/".
    treeModel_->setRootPath(QString::fromLatin1(kComputerRoot));
    listModel_ = new QFileSystemModel(this);
    // The list model gets a root path only once a folder is shown in it.
    listModel_->setFilter(QDir::Files | QDir::System);

    Splitter = new QSplitter(Qt::Horizontal, this);
    named(Splitter, "Splitter");
    PanelLeft = new QWidget(Splitter);
    named(PanelLeft, "PanelLeft");
    PanelRight = new QWidget(Splitter);
    named(PanelRight, "PanelRight");
    Splitter->setChildrenCollapsible(false);

    panRoot = new QWidget(PanelLeft);
    named(panRoot, "panRoot");
    auto* roots = new QVBoxLayout(panRoot);
    roots->setContentsMargins(0, 0, 0, 0);
    const auto rootButton = [&](const char* name, const char* text, QStyle::StandardPixmap icon, const char* theme) {
        auto* b = new QToolButton(panRoot);
        named(b, name);
        b->setText(Q(T(text)));
        b->setIcon(QIcon::fromTheme(QString::fromLatin1(theme), style()->standardIcon(icon)));
        b->setIconSize(QSize(32, 32));
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setAutoRaise(true);
        b->setFixedHeight(71);
        roots->addWidget(b);
        return b;
    };
    spbDesktop = rootButton("spbDesktop", "Desktop", QStyle::SP_DesktopIcon, "user-desktop");
    spbMyFiles = rootButton("spbMyFiles", "My Documents", QStyle::SP_DirHomeIcon, "folder-documents");
    spbComputer = rootButton("spbComputer", "Computer", QStyle::SP_ComputerIcon, "computer");
    spbNetwork = rootButton("spbNetwork", "Network", QStyle::SP_DriveNetIcon, "network-workgroup");
    roots->addStretch(1);
    // One width for the four, wide enough for the longest translated caption.
    int rootWidth = 94;
    // Starts at 94 and widens to the largest size hint of the four, then fixes all four to that
    // width so they line up.
    for (QToolButton* b : {spbDesktop, spbMyFiles, spbComputer, spbNetwork}) rootWidth = std::max(rootWidth, b->sizeHint().width());
    for (QToolButton* b : {spbDesktop, spbMyFiles, spbComputer, spbNetwork}) b->setFixedWidth(rootWidth);

    ShellTreeView = new QTreeView(PanelLeft);
    named(ShellTreeView, "ShellTreeView");
    ShellTreeView->setModel(treeModel_);
    // Only the name column stays visible in the tree; size, type and date columns are hidden.
    for (int c = 1; c < treeModel_->columnCount(); ++c) ShellTreeView->hideColumn(c);
    ShellTreeView->setHeaderHidden(true);
    ShellTreeView->setRootIsDecorated(true);
    ShellTreeView->setContextMenuPolicy(Qt::CustomContextMenu);
    ShellTreeView->setRootIndex(treeModel_->index(QString::fromLatin1(kComputerRoot)));

    Panel1 = new QWidget(PanelLeft);
    named(Panel1, "Panel1");
    Label1 = new QLabel(Q(T("Directory:")), Panel1);
    named(Label1, "Label1");
    cbxFiles = new QCheckBox(Q(T("Show files")), Panel1);
    named(cbxFiles, "cbxFiles");
    const auto flatButton = [&](const char* name, const char* hint, QStyle::StandardPixmap icon, const char* theme) {
        auto* b = new QToolButton(Panel1);
        named(b, name);
        b->setToolTip(Q(T(hint)));
        b->setIcon(QIcon::fromTheme(QString::fromLatin1(theme), style()->standardIcon(icon)));
        b->setAutoRaise(true);
        return b;
    };
    spbHome = flatButton("spbHome", "Go to default folder", QStyle::SP_DirHomeIcon, "go-home");
    spbUp = flatButton("spbUp", "One folder up", QStyle::SP_FileDialogToParent, "go-up");
    spbNew = flatButton("spbNew", "Create new folder", QStyle::SP_FileDialogNewFolder, "folder-new");
    cbxSelectedDir = new QComboBox(Panel1);
    named(cbxSelectedDir, "cbxSelectedDir");
    cbxSelectedDir->setEditable(true);
    // With NoInsert, typed text never enters the list; only AddToDirHistory and LoadFromIni add
    // entries.
    cbxSelectedDir->setInsertPolicy(QComboBox::NoInsert);
    cbxSelectedDir->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    btbOK = new QPushButton(Q(T("OK")), Panel1);
    named(btbOK, "btbOK");
    btbOK->setDefault(true);
    btbCancel = new QPushButton(Q(T("Cancel")), Panel1);
    named(btbCancel, "btbCancel");

    auto* row1 = new QHBoxLayout;
    row1->addWidget(Label1);
    row1->addStretch(1);
    row1->addWidget(cbxFiles);
    row1->addWidget(spbHome);
    row1->addWidget(spbUp);
    row1->addWidget(spbNew);
    auto* row3 = new QHBoxLayout;
    row3->addStretch(1);
    row3->addWidget(btbOK);
    row3->addWidget(btbCancel);
    auto* bottom = new QVBoxLayout(Panel1);
    bottom->setContentsMargins(4, 4, 4, 4);
    bottom->addLayout(row1);
    bottom->addWidget(cbxSelectedDir);
    bottom->addLayout(row3);

    auto* tree = new QHBoxLayout;
    tree->setContentsMargins(0, 0, 0, 0);
    tree->addWidget(panRoot);
    tree->addWidget(ShellTreeView, 1);
    auto* left = new QVBoxLayout(PanelLeft);
    left->setContentsMargins(0, 0, 0, 0);
    left->addLayout(tree, 1);
    left->addWidget(Panel1);

    ShellListView = new QTreeView(PanelRight);
    named(ShellListView, "ShellListView");
    ShellListView->setModel(listModel_);
    ShellListView->setRootIsDecorated(false);
    ShellListView->setSortingEnabled(true);
    ShellListView->sortByColumn(0, Qt::AscendingOrder);
    ShellListView->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    // Together with the edit triggers above, a writable model lets files in the list be renamed
    // with F2 or a click on the selected row.
    listModel_->setReadOnly(false);
    auto* right = new QVBoxLayout(PanelRight);
    right->setContentsMargins(0, 0, 0, 0);
    right->addWidget(ShellListView);

    auto* form = new QVBoxLayout(this);
    form->setContentsMargins(0, 0, 0, 0);
    form->addWidget(Splitter);
    // 411 for the tree side and 390 for the file list; 390 is also ShowFiles' fallback width.
    Splitter->setSizes({801 - 390, 390});

    PopupMenu = new QMenu(this);
    named(PopupMenu, "PopupMenu");
    QAction* itmCreate = PopupMenu->addAction(Q(T("Create folder")));
    itmCreate->setObjectName(QStringLiteral("itmCreate"));
    QAction* itmDelete = PopupMenu->addAction(Q(T("Delete folder")));
    itmDelete->setObjectName(QStringLiteral("itmDelete"));
    PopupMenu->addSeparator()->setObjectName(QStringLiteral("N1"));
    QAction* itmUpdate = PopupMenu->addAction(Q(T("Update")));
    itmUpdate->setObjectName(QStringLiteral("itmUpdate"));
    PopupMenu->addAction(Q(T("Cancel")))->setObjectName(QStringLiteral("cancel1"));

    connect(itmCreate, &QAction::triggered, this, [this] { spbNewClick(); });
    connect(itmDelete, &QAction::triggered, this, [this] { itmDeleteClick(); });
    connect(itmUpdate, &QAction::triggered, this, [this] { itmUpdateClick(); });
    // A right click first makes the row under the cursor current, so the menu's create, delete and
    // update commands act on that folder. The folder is also refreshed before the menu opens.
    connect(ShellTreeView, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const QModelIndex under = ShellTreeView->indexAt(at);
        if (under.isValid()) ShellTreeView->setCurrentIndex(under);
        itmUpdateClick();
        PopupMenu->exec(ShellTreeView->viewport()->mapToGlobal(at));
    });
    connect(ShellTreeView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { TreeSelectionChanged(); });
    connect(treeModel_, &QFileSystemModel::directoryLoaded, this, [this](const QString& dir) {
        // Rows read above the selection move it; keep it in sight.
        const QModelIndex current = ShellTreeView->currentIndex();
        // A folder at or above the current one has just been read; scrollTo keeps the current row
        // visible after the rows shift.
        if (current.isValid() && treeModel_->filePath(current).startsWith(dir)) ShellTreeView->scrollTo(current);
        // Each finished read retries the pending path, because its index stays invalid until every
        // parent has been read. For example, with pendingPath_ "/home/a/b", the reads of "/home"
        // and "/home/a" select it as soon as it exists, and the read of "/home/a/b" itself expands
        // it and clears the pending path.
        if (pendingPath_.empty()) return;
        const QModelIndex index = treeModel_->index(QPath(pendingPath_));
        if (!index.isValid()) return;
        if (ShellTreeView->currentIndex() != index) ShellTreeView->setCurrentIndex(index);
        ShellTreeView->scrollTo(index);
        if (FileNameFromQt(dir) == pendingPath_) {
            ShellTreeView->expand(index);
            pendingPath_.clear();
        }
    });
    // Every edit, typed or set by code, re-checks whether OK may be enabled.
    connect(cbxSelectedDir, &QComboBox::editTextChanged, this, [this] { UpdateOk(); });
    // Picking a history entry navigates the tree to it through the same fallbacks as Execute.
    connect(cbxSelectedDir, qOverload<int>(&QComboBox::activated), this,
            [this](int i) { ShowDirectory(FileNameFromQt(cbxSelectedDir->itemText(i))); });
    // clicked fires only for user clicks, and only while visible; before the dialog is shown,
    // Execute applies the check box through ShowFiles itself.
    connect(cbxFiles, &QCheckBox::clicked, this, [this](bool on) {
        if (isVisible()) ShowFiles(on);
    });
    connect(btbOK, &QPushButton::clicked, this, [this] {
        // Only the OK button adds the chosen folder to the history; Enter with OK disabled does
        // not.
        AddToDirHistory(FileNameFromQt(cbxSelectedDir->currentText()));
        accept();
    });
    connect(btbCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The root buttons change only the tree's root, not the current folder or the field.
    connect(spbDesktop, &QToolButton::clicked, this, [this] { SetRoot(GetSpecialFolder(CSIDL_DESKTOP)); });
    connect(spbMyFiles, &QToolButton::clicked, this, [this] { SetRoot(GetSpecialFolder(CSIDL_PERSONAL)); });
    connect(spbComputer, &QToolButton::clicked, this, [this] { SetRoot(kComputerRoot); });
    connect(spbUp, &QToolButton::clicked, this, [this] { spbUpClick(); });
    connect(spbHome, &QToolButton::clicked, this, [this] { spbHomeClick(); });
    connect(spbNew, &QToolButton::clicked, this, [this] { spbNewClick(); });
    connect(Splitter, &QSplitter::splitterMoved, this, [this] { ColumnWidths(); });
}

bool TShellDirDialog::Execute(const std::string& ATitle, bool Hidden, bool FileView, bool, const std::string& HomeDir,
                              std::string& Dir)
{
    setWindowTitle(Q(ATitle));
    FDefaultDir = HomeDir;
    // Both filters are rebuilt on each call, so the Hidden setting of an earlier call does not
    // linger.
    const QDir::Filters hidden = Hidden ? QDir::Hidden : QDir::Filters();
    treeModel_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives | hidden);
    listModel_->setFilter(QDir::Files | QDir::System | hidden);
    // A network path is refused only while the network button is hidden; the dialog then opens at
    // HomeDir instead.
    if (IsNetworkPath(Dir) && spbNetwork->isHidden()) {
        ErrorDialog(T("Browsing the network is not supported on this system!"), dmActiveForm);
        ShowDirectory(HomeDir);
    } else {
        ShowDirectory(Dir);
    }
    cbxFiles->setVisible(FileView);
    // The file list appears only when the caller allows it and the check box, possibly restored by
    // LoadFromIni, is ticked.
    ShowFiles(FileView && cbxFiles->isChecked());
    // exec blocks until the dialog closes; showEvent runs inside it.
    if (exec() != QDialog::Accepted) return false;
    // The result comes from the field, not from the tree, so a typed folder or a shown link target
    // is what is returned.
    Dir = WithTrailingDelimiter(FileNameFromQt(cbxSelectedDir->currentText()));
    return true;
}

void TShellDirDialog::ShowDirectory(std::string Dir)
{
    // Fallback chain: the given folder, then the default folder, then the personal folder, then
    // the process's working directory. For example, Dir "" with FDefaultDir "/gone" falls through
    // to the personal folder, and to the working directory if that lookup returns nothing.
    if (Dir.empty()) Dir = FDefaultDir;
    if (!IsDirectory(Dir)) {
        Dir = GetSpecialFolder(CSIDL_PERSONAL);
        if (Dir.empty()) Dir = fs::current_path().string();
    }
    // The root is widened to "/" first, so any folder lies below the tree's root.
    SetRoot(kComputerRoot);
    SetTreePath(WithoutTrailingSlash(Dir));
}

void TShellDirDialog::SetRoot(const std::string& Root)
{
    QModelIndex index = treeModel_->index(QPath(WithoutTrailingSlash(Root)));
    // A root the model does not know falls back to "/".
    if (!index.isValid()) index = treeModel_->index(QString::fromLatin1(kComputerRoot));
    ShellTreeView->setRootIndex(index);
}

void TShellDirDialog::SetTreePath(const std::string& Path)
{
    const QModelIndex index = treeModel_->index(QPath(Path));
    // The field is set even when the model has no index yet, so the requested path stays visible
    // and is still returned on OK.
    cbxSelectedDir->setEditText(QPath(Path));
    if (!index.isValid()) return;
    // The model reads folders in the background: the path is selected now
    // and again, expanded, once its folder has been read.
    pendingPath_ = Path;
    ShellTreeView->setCurrentIndex(index);
    ShellTreeView->scrollTo(index);
    ShellTreeView->expand(index);
    UpdateOk();
}

std::string TShellDirDialog::TreePath() const
{
    const QModelIndex index = ShellTreeView->currentIndex();
    // Empty when nothing is selected; callers treat an empty result as no folder.
    return index.isValid() ? FileNameFromQt(treeModel_->filePath(index)) : std::string();
}

void TShellDirDialog::UpdateOk() { btbOK->setEnabled(IsDirectory(FileNameFromQt(cbxSelectedDir->currentText()))); }

void TShellDirDialog::TreeSelectionChanged()
{
    const std::string path = TreePath();
    // OK follows the selected folder here; the field change below re-checks it against the field's
    // text through UpdateOk.
    btbOK->setEnabled(IsDirectory(path));
    std::string shown = path;
    std::string target, arguments, workDir, description;
    std::error_code ec;
    // A folder holding a regular file "target.lnk" with a non-empty resolved target shows that
    // target in the field instead of the folder itself.
    if (!path.empty() && fs::is_regular_file(fs::path(path) / "target.lnk", ec) &&
        GetLinkTarget((fs::path(path) / "target.lnk").string(), target, arguments, workDir, description) &&
        !target.empty())
        shown = target;
    cbxSelectedDir->setEditText(QPath(shown));
    // The list is only re-rooted while it is visible; ShowFiles catches up when it is shown.
    if (PanelRight->isVisible() && !path.empty()) {
        listModel_->setRootPath(QPath(path));
        ShellListView->setRootIndex(listModel_->index(QPath(path)));
    }
}

void TShellDirDialog::ShowFiles(bool Show)
{
    // Taken before the right panel changes, so the tree side keeps its width when the window grows
    // or shrinks.
    const int leftWidth = PanelLeft->width();
    if (Show) {
        // A panel that has never been laid out has width 0 and gets 390.
        const int rightWidth = PanelRight->width() > 0 ? PanelRight->width() : 390;
        PanelRight->show();
        const std::string field = FileNameFromQt(cbxSelectedDir->currentText());
        // A valid typed folder is first selected in the tree, so the list shows the same folder
        // the field names.
        if (IsDirectory(field)) SetTreePath(WithoutTrailingSlash(field));
        const std::string path = TreePath();
        if (!path.empty()) {
            listModel_->setRootPath(QPath(path));
            ShellListView->setRootIndex(listModel_->index(QPath(path)));
        }
        // The window grows by the list's width plus the splitter handle. This happens only when
        // visible, because Execute calls ShowFiles before exec and the stored geometry applies
        // then.
        if (isVisible()) resize(leftWidth + Splitter->handleWidth() + rightWidth, height());
    } else {
        PanelRight->hide();
        if (isVisible()) resize(leftWidth, height());
    }
    const std::string path = TreePath();
    // The field is overwritten with the tree's folder whenever one is selected, in both branches.
    if (!path.empty()) cbxSelectedDir->setEditText(QPath(path));
    UpdateOk();
}

void TShellDirDialog::AddToDirHistory(const std::string& Dir)
{
    const QString entry = QPath(Dir);
    // A case-insensitive match counts as a duplicate, so "/Data" is not added next to "/data".
    for (int i = 0; i < cbxSelectedDir->count(); ++i)
        if (cbxSelectedDir->itemText(i).compare(entry, Qt::CaseInsensitive) == 0) return;
    const QString text = cbxSelectedDir->currentText();
    cbxSelectedDir->addItem(entry);
    // Puts back the text being edited, which adding an item can replace, for example when it is
    // the first item of an empty editable box.
    cbxSelectedDir->setEditText(text);
}

void TShellDirDialog::RemoveFromDirHistory(const std::string& Dir)
{
    const QString entry = QPath(Dir);
    for (int i = 0; i < cbxSelectedDir->count(); ++i) {
        // Only the first case-insensitive match is removed. The first remaining entry then becomes
        // current, which also puts it into the field.
        if (cbxSelectedDir->itemText(i).compare(entry, Qt::CaseInsensitive) != 0) continue;
        cbxSelectedDir->removeItem(i);
        if (cbxSelectedDir->count() > 0) cbxSelectedDir->setCurrentIndex(0);
        return;
    }
}

void TShellDirDialog::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    FitFormToMonitor(this);
    // The home button is shown only when Execute was given a default folder.
    spbHome->setVisible(!FDefaultDir.empty());
    spbHome->setToolTip(Q(T("Default: ") + FDefaultDir));
    const std::string field = FileNameFromQt(cbxSelectedDir->currentText());
    // Re-selects the field's folder in the tree once the dialog is on screen.
    if (IsDirectory(field)) SetTreePath(WithoutTrailingSlash(field));
    UpdateOk();
    ShellTreeView->scrollTo(ShellTreeView->currentIndex());
    ShellTreeView->setFocus();
    ColumnWidths();
}

void TShellDirDialog::keyPressEvent(QKeyEvent* Event)
{
    // Only a bare F5 refreshes; F5 with any modifier goes on to the base class.
    if (Event->key() == Qt::Key_F5 && Event->modifiers() == Qt::NoModifier) {
        itmUpdateClick();
        return;
    }
    if (Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) {
        // With OK disabled Enter still closes the dialog with the field's
        // text, but does not put it into the history.
        if (btbOK->isEnabled()) btbOK->click();
        else accept();
        return;
    }
    QDialog::keyPressEvent(Event);
}

void TShellDirDialog::resizeEvent(QResizeEvent* Event)
{
    QDialog::resizeEvent(Event);
    ColumnWidths();
}

void TShellDirDialog::ColumnWidths()
{
    // Columns are sized in widths of 'X'. Size, type and date take 44 of them, and the name column
    // gets the rest minus 48, but never less than 10. For example, with x = 8 and a 600 pixel
    // viewport, the name column is 600 - 384 = 216. With a 400 pixel viewport, 16 would be too
    // narrow, so it is 80.
    const int x = fontMetrics().horizontalAdvance(QLatin1Char('X'));
    QHeaderView* header = ShellListView->header();
    header->resizeSection(0, std::max(10 * x, ShellListView->viewport()->width() - 48 * x));
    header->resizeSection(1, 12 * x);
    header->resizeSection(2, 15 * x);
    header->resizeSection(3, 17 * x);
}

void TShellDirDialog::spbUpClick()
{
    const QModelIndex current = ShellTreeView->currentIndex();
    const QModelIndex parent = current.parent();
    // With nothing selected, or a top-level folder under the current root, the root widens to "/"
    // and the selection stays. For example, with root /home and /home/a current, the root becomes
    // "/" and /home/a remains selected.
    if (!current.isValid() || parent == ShellTreeView->rootIndex()) {
        SetRoot(kComputerRoot);
        if (current.isValid()) ShellTreeView->setCurrentIndex(current);
    } else if (parent.isValid()) {
        SetTreePath(FileNameFromQt(treeModel_->filePath(parent)));
    }
    ShellTreeView->scrollTo(ShellTreeView->currentIndex());
    ShellTreeView->setFocus();
}

void TShellDirDialog::spbHomeClick()
{
    // The default folder is checked, not made the current directory: the
    // batch resolves relative names against the current directory.
    if (!IsDirectory(FDefaultDir)) {
        ErrorDialog(SafeFormat(T("Directory not found:\r\n%s!"), {FDefaultDir}), dmActiveForm);
        RemoveFromDirHistory(FDefaultDir);
    } else {
        SetRoot(kComputerRoot);
        SetTreePath(WithoutTrailingSlash(FDefaultDir));
    }
    ShellTreeView->setFocus();
}

void TShellDirDialog::spbNewClick()
{
    const std::string base = TreePath();
    QInputDialog input(this);
    input.setObjectName(QStringLiteral("NewFolderInput"));
    input.setWindowTitle(QPath(base));
    input.setLabelText(Q(T("New subdirectory:")));
    input.setTextValue(QString());
    if (input.exec() == QDialog::Accepted) {
        // The typed name may contain slashes; create_directories makes every missing level. For
        // example, base /home/a with "x/y" creates /home/a/x and /home/a/x/y.
        const std::string folder = WithTrailingDelimiter(base) + FileNameFromQt(input.textValue());
        std::error_code ec;
        fs::create_directories(folder, ec);
        if (!ec && IsDirectory(folder)) {
            SetRoot(kComputerRoot);
            // lexically_normal folds "." and ".." so the model can find the new folder;
            // "/home/a/../b" becomes "/home/b".
            SetTreePath(WithoutTrailingSlash(fs::path(folder).lexically_normal().string()));
        } else {
            ErrorDialog(SafeFormat(T("Could not create directory:\r\n%s!"), {folder}), dmActiveForm);
        }
    }
    ShellTreeView->setFocus();
}

void TShellDirDialog::itmDeleteClick()
{
    const std::string P = TreePath();
    if (P.empty()) return;
    // Answer 0 deletes permanently, 1 moves the folder to the trash, and -1 means cancel. With no
    // option text, the 256 bit never appears, and PreSelection -1 focuses the cancel button.
    const int answer = ShowSelectDialog(T("Delete directory"), SafeFormat(T("Delete \"%s\""), {P}), mtConfirmation,
                                        fsBold, {T("Definitely"), T("To recycle bin")}, "", 0, -1, "");
    if (answer < 0) return;
    // The selection moves to the parent before anything is deleted; P still holds the folder's
    // path.
    spbUpClick();
    bool failed = false;
    if (answer == 0) {
        int dirs = 0, files = 0, errors = 0;
        DeleteDirTree(P, "", true, dirs, files, errors);
        failed = errors > 0;
        if (!failed)
            InfoDialog(SafeFormat(T("%u directories with %u files deleted!"),
                                  {std::uint64_t(dirs), std::uint64_t(files)}),
                       dmActiveForm);
    } else {
        // The trailing delimiter is stripped again inside ShellDeleteItem.
        failed = ShellDeleteItem(this, WithTrailingDelimiter(P)) != kShellOk;
        if (!failed) InfoDialog(SafeFormat(T("%s moved to Recycle Bin!"), {P}), dmActiveForm);
    }
    if (failed) ErrorDialog(SafeFormat(T("Error deleting directory:\r\n%s!"), {P}), dmActiveForm);
    itmUpdateClick();
}

void TShellDirDialog::itmUpdateClick()
{
    // The model watches the folders it has read; a folder changed behind the
    // watcher's back is read again by asking for its parent anew.
    const QModelIndex current = ShellTreeView->currentIndex();
    if (!current.isValid()) return;
    // fetchMore runs only when the model reports that more rows can be read; otherwise nothing
    // happens.
    if (treeModel_->canFetchMore(current)) treeModel_->fetchMore(current);
}

void TShellDirDialog::LoadFromIni(const std::string& IniName, const std::string& Section)
{
    FIniName = IniName;
    FIniSection = Section;
    // The history is cleared even when nothing can be read, so an earlier section's entries never
    // carry over.
    cbxSelectedDir->clear();
    std::error_code ec;
    // Without a section or an existing file, the history stays empty and the geometry is left as
    // it is.
    if (Section.empty() || !fs::exists(IniName, ec)) return;
    TFolderDialogState state;
    // The state is seeded with the current geometry before reading; Top is not seeded.
    state.Left = x();
    state.Height = height();
    state.DirWidth = PanelLeft->width();
    state.FileWidth = PanelRight->width();
    LoadFolderDialogState(TIniFile(IniName), Section, state);
    for (const std::string& h : state.History)
        if (!h.empty()) cbxSelectedDir->addItem(QPath(h));
    // The field is cleared after the history is filled, so no entry is preselected.
    cbxSelectedDir->setEditText(QString());
    move(state.Left, state.Top);
    // Only the height is restored here; the width follows from the stored splitter sizes once
    // files are shown.
    resize(width(), state.Height);
    Splitter->setSizes({state.DirWidth, state.FileWidth});
    cbxFiles->setChecked(state.FileView);
    // A Top of 0 is treated as no stored position, and the dialog is centred with its restored
    // size.
    if (state.Top == 0)
        if (const QScreen* s = screen()) {
            const QRect area = s->geometry();
            move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
        }
}

void TShellDirDialog::SaveToIni()
{
    // Nothing is written until LoadFromIni has set both the file name and the section.
    if (FIniName.empty() || FIniSection.empty()) return;
    TFolderDialogState state;
    for (int i = 0; i < cbxSelectedDir->count(); ++i) state.History.push_back(FileNameFromQt(cbxSelectedDir->itemText(i)));
    state.Top = y();
    state.Left = x();
    state.Height = height();
    state.DirWidth = PanelLeft->width();
    state.FileWidth = PanelRight->width();
    state.FileView = cbxFiles->isChecked();
    TIniFile ini(FIniName);
    SaveFolderDialogState(ini, FIniSection, state);
    ini.UpdateFile();
}

void TShellDirDialog::ResetPosition() { move(50, 50); }

}  // namespace lorvane::gui
