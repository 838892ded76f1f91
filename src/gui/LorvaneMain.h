// The main window: three fields with their buttons, the options, Start, the
// status line with a progress bar, Info and Quit.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QWidget>

#include "app/Batch.h"
#include "app/WindowModel.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QToolButton;

namespace lorvane::gui {

class TShellDirDialog;

// The boxes and the file dialog the window shows; tests answer them instead.
class IWindowDialogs {
public:
    virtual ~IWindowDialogs() = default;
    virtual bool Confirm(const std::string& Caption, const std::string& Text) = 0;
    virtual void Info(const std::string& Caption, const std::string& Text) = 0;
    virtual void Error(const std::string& Caption, const std::string& Text) = 0;
    // Full names of the chosen files; none when cancelled.
    virtual std::vector<std::string> OpenImageFiles(const std::string& Title, const std::string& Filter,
                                                    const std::string& Folder) = 0;
    // The folder dialog: true and Dir (with a trailing "/") when confirmed;
    // HomeDir empty hides its home button.
    virtual bool ChooseFolder(const std::string& Title, bool Hidden, bool FileView, bool ZipAsFiles,
                              const std::string& HomeDir, std::string& Dir) = 0;
};

// The real ones: message boxes on the active window's monitor and Qt's file dialog.
class TStandardDialogs final : public IWindowDialogs {
public:
    explicit TStandardDialogs(QWidget* owner);
    ~TStandardDialogs() override;
    bool Confirm(const std::string& Caption, const std::string& Text) override;
    void Info(const std::string& Caption, const std::string& Text) override;
    void Error(const std::string& Caption, const std::string& Text) override;
    std::vector<std::string> OpenImageFiles(const std::string& Title, const std::string& Filter,
                                            const std::string& Folder) override;
    bool ChooseFolder(const std::string& Title, bool Hidden, bool FileView, bool ZipAsFiles,
                      const std::string& HomeDir, std::string& Dir) override;

private:
    QWidget* owner_;
    // One folder dialog for the run: its history, "Show files" and size carry over.
    std::unique_ptr<TShellDirDialog> ShellDirDialog;
};

class TfrmLorvane final : public QWidget {
public:
    // Dialogs: nullptr for the standard ones; otherwise it must outlive the window.
    explicit TfrmLorvane(IWindowDialogs* Dialogs = nullptr, QWidget* Parent = nullptr);
    ~TfrmLorvane() override;

    bool BatchRunning() const { return worker_.joinable(); }
    // Runs on the worker before each file of the next batches (tests hold files back with it).
    void SetBeforeConvert(std::function<void(std::size_t)> Hook) { beforeConvert_ = std::move(Hook); }

protected:
    void closeEvent(QCloseEvent* Event) override;

private:
    class TEvents;

    void CreateControls();
    void FormCreate();
    void FormDestroy();
    void btnImgDirClick();
    void btnEpsDirClick();
    void btnImgFilesClick();
    void cbColorClick();
    void btnInfoClick();
    void btnQuitClick();
    void btnConvertClick();

    TWindowSettings CurrentSettings() const;
    void AddToHistory(QComboBox* Box, const std::string& Text);
    void SetRunning(bool Running);
    std::string Caption() const;

    // Batch events, in batch order, on this thread. A box shown for one of
    // them holds back the later ones until it is closed.
    void Enqueue(std::function<void()> Step);
    void OnBatchStarted(std::size_t Total);
    void OnFileFinished(const TFileReport& Report);
    void OnBatchFinished(const TBatchResult& Result);

    QFrame* Panel1 = nullptr;
    QLabel *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr;
    QComboBox *edtImgDir = nullptr, *edtImgFiles = nullptr, *edtEpsDir = nullptr;
    QToolButton *btnImgDir = nullptr, *btnImgFiles = nullptr, *btnEpsDir = nullptr;
    QGroupBox* gpbOptions = nullptr;
    QCheckBox *cbCompress = nullptr, *cbColor = nullptr, *cbInvert = nullptr;
    QGroupBox* rgRotate = nullptr;
    QButtonGroup* rgRotateItems = nullptr;
    QToolButton* btnStart = nullptr;
    QLabel* lblStatus = nullptr;
    QProgressBar* pgbProgress = nullptr;
    QToolButton* btnInfo = nullptr;
    QPushButton* btnQuit = nullptr;

    std::string ProgVersName, ProgVersDate;
    std::string AppPath, DefPath;
    std::string Ininame;

    std::unique_ptr<IWindowDialogs> ownDialogs_;
    IWindowDialogs* dialogs_ = nullptr;
    std::function<void(std::size_t)> beforeConvert_;
    std::deque<std::function<void()>> steps_;
    bool stepping_ = false;
    bool closePending_ = false;
    bool settingsWritten_ = false;
    std::unique_ptr<TEvents> events_;
    std::jthread worker_;  // joined before anything it reports to goes
};

}  // namespace lorvane::gui
