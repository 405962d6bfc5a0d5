// The multiple-document frame and its document windows.
//
// A document window (TMdiChildForm) lives in a QMdiSubWindow of the frame's
// QMdiArea. Its controls sit on a canvas inside a scroll area, so scroll bars
// appear when they do not fit the client area. Asked to close, it runs
// FormClose; the action "free" releases it with a posted deleteLater, so a
// command that closes several windows in one go still finds them all.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QScrollArea>

#include <vector>

class QMdiArea;
class QMdiSubWindow;
class TMdiFrame;

enum class TCloseAction { caNone, caFree, caMinimize };

class TMdiChildForm : public QScrollArea {
    Q_OBJECT
public:
    explicit TMdiChildForm(TMdiFrame& frame);
    // Once the window and its pictures are gone, their memory goes back to
    // the system (Application::ReturnFreedMemory, posted).
    ~TMdiChildForm() override;

    // Shows the window in the frame and makes it the active document window;
    // FormActivate runs. Called by the derived form once it is built.
    void Show();
    // Asks the window to close, as its close box does.
    void Close();
    [[nodiscard]] bool Closing() const { return closing_; }

    [[nodiscard]] QWidget* Canvas() const { return canvas_; }
    [[nodiscard]] QMdiSubWindow* SubWindow() const { return subWindow_; }
    [[nodiscard]] QString Caption() const;
    void SetCaption(const QString& caption);

    [[nodiscard]] int ClientWidth() const { return clientSize_.width(); }
    [[nodiscard]] int ClientHeight() const { return clientSize_.height(); }
    void SetClientWidth(int width);
    void SetClientHeight(int height);

    // While on, the window fits its visible controls: their bounding box is
    // moved to the client origin and becomes the client area, now and
    // whenever a control's bounds change or the window is resized.
    [[nodiscard]] bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool on);

    // Runs FormActivate guarded; the frame calls it on every activation.
    void Activated();

protected:
    virtual void FormActivate() {}
    virtual void FormClose(TCloseAction& action) { action = TCloseAction::caMinimize; }

    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void ApplyClientSize(QSize size);
    void Fit();
    void UpdateCanvasSize();

    TMdiFrame& frame_;
    QMdiSubWindow* subWindow_;
    QWidget* canvas_;
    QSize clientSize_;
    bool autoSize_ = false;
    bool fitting_ = false;
    bool closing_ = false;
};

class TMdiFrame : public QMainWindow {
    Q_OBJECT
public:
    TMdiFrame();

    [[nodiscard]] QMdiArea* ClientArea() const { return area_; }
    // The open document windows in creation order, including those closed
    // whose posted release has not run yet.
    [[nodiscard]] int MDIChildCount() const;
    [[nodiscard]] TMdiChildForm* MDIChildren(int index) const;
    // The frame's active document window, or null; a window that is closing
    // no longer counts.
    [[nodiscard]] TMdiChildForm* ActiveMDIChild() const;

    void AddChild(TMdiChildForm* child, QMdiSubWindow* window);

protected:
    // Runs when the frame is asked to close; an exception abandons the close.
    virtual void FormClose() {}
    void closeEvent(QCloseEvent* event) override;

    // The widget between the menu bar and the document area (a speed bar).
    void SetTopBar(QWidget* bar);
    // Places the window so that its outer bounds, frame included, are
    // `bounds`. The window manager's frame is known only once the window is
    // shown, so the client size is corrected when it first becomes known.
    void SetOuterBounds(const QRect& bounds);
    void moveEvent(QMoveEvent* event) override;

private:
    void Prune() const;

    QMdiArea* area_;
    QWidget* central_;
    QRect pendingOuterBounds_;
    mutable std::vector<QPointer<TMdiChildForm>> children_;
};
