// The multiple-document frame and its document windows.
//
// A document window (TMdiChildForm) lives in a QMdiSubWindow of the frame's
// QMdiArea. Its controls sit on a canvas inside a scroll area, so scroll bars
// appear when they do not fit the client area. Asked to close, it runs
// FormClose; the action "free" releases it with a posted deleteLater, so a
// command that closes several windows in one go still finds them all.
//
// The client size a command sets is the size of the window shown normal.
// While the window is maximised or minimised the frame decides its bounds:
// a size or place set meanwhile waits for the window to be restored.
//
// The frame (TMdiFrame) closes its active document window on Ctrl+F4, and
// when the active one closes, the one beneath it becomes active.
#pragma once

#include <QMainWindow>
#include <QMargins>
#include <QPointer>
#include <QScrollArea>

#include <optional>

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

    // The client area of the window shown normal, also while it is maximised
    // or minimised. A client narrower than the title bar needs keeps its
    // width: the window keeps the width of its title bar's buttons and some
    // caption, with an empty strip right of the client.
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
    // The frame and title bar around the client of a window shown normal
    // (the title bar is in the top margin), and the narrowest outer width
    // that keeps the title bar's buttons and some caption.
    struct Decoration {
        QMargins frame;
        int minimumWidth = 0;
    };

    // Neither maximised nor minimised.
    [[nodiscard]] bool ShownNormal() const;
    void ApplyClientSize(QSize size);
    [[nodiscard]] QSize NormalOuterSize() const;
    void ResizeToClient();
    void Fit();
    void UpdateCanvasSize();
    void PlaceNew();
    void StateChanging();
    void StateChanged();

    TMdiFrame& frame_;
    QMdiSubWindow* subWindow_;
    QWidget* canvas_;
    Decoration decoration_;
    QSize clientSize_;
    bool autoSize_ = false;
    bool fitting_ = false;
    bool closing_ = false;
    // While the window is being maximised, minimised or restored: the sizes
    // the frame gives it meanwhile are not client sizes.
    bool changingState_ = false;
    // While the command that creates the window runs, the window is placed
    // anew whenever its size changes: where the last new window stood, when
    // there was one. Ends when control returns to the event loop that ran
    // the command; a nested loop, such as a progress dialog's, does not end it.
    bool placing_ = true;
    std::optional<QPoint> previousNew_;
    // Where a window placed while maximised or minimised goes when restored.
    std::optional<QPoint> restorePlace_;
};

class TMdiFrame : public QMainWindow {
    Q_OBJECT
public:
    TMdiFrame();
    ~TMdiFrame() override;

    [[nodiscard]] QMdiArea* ClientArea() const { return area_; }
    // The open document windows in creation order, including those closed
    // whose posted release has not run yet.
    [[nodiscard]] int MDIChildCount() const;
    [[nodiscard]] TMdiChildForm* MDIChildren(int index) const;
    // The frame's active document window, or null; a window that is closing
    // no longer counts.
    [[nodiscard]] TMdiChildForm* ActiveMDIChild() const;

    void AddChild(TMdiChildForm* child, QMdiSubWindow* window);
    // Where the last new document window was placed; none before the first.
    [[nodiscard]] std::optional<QPoint> LastPlacedNew() const { return lastPlacedNew_; }
    // The place of a new document window of this outer size: one step (its
    // title bar's height) lower and to the right of the last new one, or the
    // top-left of the client area when it would not fit in the visible part
    // there (or there was no last one). It becomes the last place.
    QPoint PlaceNew(QSize outerSize, int step, std::optional<QPoint> previous);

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
    // Follows which window of the program has the focus (see FocusReturned).
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Prune() const;
    // The focus has come back to the frame from another window of the
    // program: the active document window runs FormActivate.
    void FocusReturned();

    QMdiArea* area_;
    QWidget* central_;
    QRect pendingOuterBounds_;
    // The window of the program that had the focus last; the frame itself
    // when the focus is back.
    QPointer<QWidget> focusedWindow_;
    std::optional<QPoint> lastPlacedNew_;
    mutable std::vector<QPointer<TMdiChildForm>> children_;
};
