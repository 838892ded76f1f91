// The program's folder dialog: a folder tree with quick roots, an optional
// file list, a folder field with its history, and commands to go up or
// home, create, delete and refresh folders.
#pragma once

#include <string>

#include <QDialog>

class QCheckBox;
class QComboBox;
class QFileSystemModel;
class QLabel;
class QMenu;
class QPushButton;
class QSplitter;
class QToolButton;
class QTreeView;
class QWidget;

namespace lorvane::gui {

// Moves a file or folder into the desktop's trash (freedesktop.org). The
// results are system codes: 0 on success, 2 when Name does not exist, 5
// (access denied) otherwise. Name may end in "/".
int ShellDeleteItem(QWidget* Owner, const std::string& Name);
// The same for a ";"-free list of one name; ProgressTitle is not shown.
int ShellDeleteFiles(QWidget* Owner, const std::string& Name, const std::string& ProgressTitle);

class TShellDirDialog final : public QDialog {
public:
    explicit TShellDirDialog(QWidget* Parent = nullptr);
    ~TShellDirDialog() override;

    // True with Dir = the chosen folder and a trailing "/" when closed with
    // OK; Dir stays otherwise. HomeDir empty hides the home button.
    bool Execute(const std::string& ATitle, bool Hidden, bool FileView, bool ZipAsFiles, const std::string& HomeDir,
                 std::string& Dir);
    // Remembers where history and geometry are stored and reads them back.
    void LoadFromIni(const std::string& IniName, const std::string& Section);
    void ResetPosition();

protected:
    void showEvent(QShowEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;

private:
    void CreateControls();
    void ShowDirectory(std::string Dir);
    void ShowFiles(bool Show);
    void AddToDirHistory(const std::string& Dir);
    void RemoveFromDirHistory(const std::string& Dir);
    void SetRoot(const std::string& Root);
    void SetTreePath(const std::string& Path);
    std::string TreePath() const;
    void UpdateOk();
    void TreeSelectionChanged();
    void ColumnWidths();
    void SaveToIni();

    void spbUpClick();
    void spbHomeClick();
    void spbNewClick();
    void itmDeleteClick();
    void itmUpdateClick();

    std::string FDefaultDir, FIniName, FIniSection;
    std::string pendingPath_;  // set in the tree once the model has read it

    QFileSystemModel *treeModel_ = nullptr, *listModel_ = nullptr;
    QWidget *PanelLeft = nullptr, *PanelRight = nullptr, *panRoot = nullptr, *Panel1 = nullptr;
    QSplitter* Splitter = nullptr;
    QToolButton *spbDesktop = nullptr, *spbMyFiles = nullptr, *spbComputer = nullptr, *spbNetwork = nullptr;
    QTreeView *ShellTreeView = nullptr, *ShellListView = nullptr;
    QLabel* Label1 = nullptr;
    QCheckBox* cbxFiles = nullptr;
    QToolButton *spbHome = nullptr, *spbUp = nullptr, *spbNew = nullptr;
    QComboBox* cbxSelectedDir = nullptr;
    QPushButton *btbOK = nullptr, *btbCancel = nullptr;
    QMenu* PopupMenu = nullptr;
};

}  // namespace lorvane::gui
