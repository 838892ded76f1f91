// What the window tests share: a recording stand-in for the window's boxes
// and file dialog, a fresh settings folder per test, access to the
// controls by name, and a way to answer a real box when it shows.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include "gui/LorvaneMain.h"

namespace lorvane::test {

class TFakeDialogs final : public gui::IWindowDialogs {
public:
    struct Box {
        std::string caption, text;
    };
    std::vector<Box> confirms, infos, errors;
    bool answer = true;
    std::vector<std::string> chosen;  // what the file dialog returns
    std::string title, filter, folder;

    bool Confirm(const std::string& c, const std::string& t) override
    {
        confirms.push_back({c, t});
        return answer;
    }
    void Info(const std::string& c, const std::string& t) override { infos.push_back({c, t}); }
    void Error(const std::string& c, const std::string& t) override { errors.push_back({c, t}); }
    std::vector<std::string> OpenImageFiles(const std::string& t, const std::string& f, const std::string& d) override
    {
        title = t, filter = f, folder = d;
        return chosen;
    }

    // The folder dialog: what it was opened with, and the folder it returns
    // (none: cancelled).
    struct FolderCall {
        std::string title, homeDir, dir;
        bool hidden, fileView, zipAsFiles;
    };
    std::vector<FolderCall> folderCalls;
    std::optional<std::string> chosenFolder;
    bool ChooseFolder(const std::string& t, bool hidden, bool fileView, bool zipAsFiles, const std::string& home,
                      std::string& dir) override
    {
        folderCalls.push_back({t, home, dir, hidden, fileView, zipAsFiles});
        if (!chosenFolder) return false;
        dir = *chosenFolder;
        return true;
    }
};

// The settings folder (XDG_CONFIG_HOME) of one test, removed afterwards.
class TSettingsHome {
public:
    TSettingsHome() { qputenv("XDG_CONFIG_HOME", dir_.path().toUtf8()); }
    std::filesystem::path Path() const { return dir_.path().toStdString(); }

private:
    QTemporaryDir dir_;
};

template <class T>
T* Control(QWidget* window, const char* name)
{
    T* c = window->findChild<T*>(QString::fromLatin1(name));
    if (!c) qFatal("no control %s", name);
    return c;
}

// Runs Action on the next message box that shows (modal or not).
inline void WhenBoxShows(std::function<void(QMessageBox*)> Action)
{
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, Action] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box || !box->isVisible()) continue;
            timer->stop();
            timer->deleteLater();
            Action(box);
            return;
        }
    });
    timer->start();
}

// Holds the worker before one file of a batch until the test lets it go
// (or the gate goes, so a failed test never leaves a worker waiting).
class TGate {
public:
    explicit TGate(std::size_t index) : state_(std::make_shared<State>()) { state_->index = index; }
    ~TGate() { Open(); }
    std::function<void(std::size_t)> Hook() const
    {
        return [state = state_](std::size_t i) {
            if (i != state->index) return;
            std::unique_lock lock(state->mutex);
            state->reached = true;
            state->changed.wait(lock, [&] { return state->open; });
        };
    }
    bool Reached() const
    {
        std::lock_guard lock(state_->mutex);
        return state_->reached;
    }
    void Open() const
    {
        std::lock_guard lock(state_->mutex);
        state_->open = true;
        state_->changed.notify_all();
    }

private:
    struct State {
        std::size_t index = 0;
        std::mutex mutex;
        std::condition_variable changed;
        bool reached = false, open = false;
    };
    std::shared_ptr<State> state_;
};

}  // namespace lorvane::test
