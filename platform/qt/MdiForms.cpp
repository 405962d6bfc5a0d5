#include "MdiForms.h"

#include "Application.h"
#include "AutoSize.h"

#include <QAction>
#include <QApplication>
#include <QChildEvent>
#include <QCloseEvent>
#include <QLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <utility>

namespace {

constexpr Qt::WindowStates kMinMax = Qt::WindowMinimized | Qt::WindowMaximized;

// The sub-window of a document window. It tells the form before and after it
// is maximised, minimised or restored, so that the form's own size rules
// step aside while the frame decides the window's bounds.
class DocumentSubWindow final : public QMdiSubWindow {
public:
    DocumentSubWindow(std::function<void()> before, std::function<void()> after)
        : before_(std::move(before)), after_(std::move(after)) {}

protected:
    void changeEvent(QEvent* event) override {
        const auto* change = event->type() == QEvent::WindowStateChange
                                 ? static_cast<QWindowStateChangeEvent*>(event)
                                 : nullptr;
        if (!change || change->isOverride() || !((change->oldState() ^ windowState()) & kMinMax)) {
            QMdiSubWindow::changeEvent(event);
            return;
        }
        before_();
        QMdiSubWindow::changeEvent(event);
        after_();
    }

private:
    std::function<void()> before_;
    std::function<void()> after_;
};

} // namespace

TMdiChildForm::TMdiChildForm(TMdiFrame& frame)
    : frame_(frame),
      subWindow_(new DocumentSubWindow([this] { StateChanging(); }, [this] { StateChanged(); })),
      canvas_(new QWidget) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(false);
    setWidget(canvas_);
    canvas_->installEventFilter(this);
    subWindow_->setWidget(this);
    subWindow_->setAttribute(Qt::WA_DeleteOnClose);
    // The title bar alone sets the window's minimum width; the strip beside
    // a client narrower than it shows the client's own background colour.
    setSizePolicy(QSizePolicy::Ignored, sizePolicy().verticalPolicy());
    subWindow_->setAutoFillBackground(true);
    subWindow_->setBackgroundRole(QPalette::Button);
    previousNew_ = frame_.LastPlacedNew();
    frame_.AddChild(this, subWindow_);
    subWindow_->ensurePolished();
    decoration_ = {subWindow_->contentsMargins(), subWindow_->minimumSizeHint().width()};
    // A deferred deletion is delivered once control is back in the event
    // loop that ran the creating command, never inside a nested loop.
    auto* creation = new QObject;
    connect(creation, &QObject::destroyed, this, [this] { placing_ = false; });
    creation->deleteLater();
}

TMdiChildForm::~TMdiChildForm() {
    // The child controls, and with them the pictures, are destroyed after
    // this body; the posted call runs when all of them are.
    QTimer::singleShot(0, [] { Application::ReturnFreedMemory(); });
}

void TMdiChildForm::Show() {
    PlaceNew();
    subWindow_->show();
    frame_.ClientArea()->setActiveSubWindow(subWindow_);
    subWindow_->raise();
}

void TMdiChildForm::Close() {
    subWindow_->close();
}

QString TMdiChildForm::Caption() const {
    return subWindow_->windowTitle();
}
void TMdiChildForm::SetCaption(const QString& caption) {
    subWindow_->setWindowTitle(caption);
}

void TMdiChildForm::SetClientWidth(int width) {
    ApplyClientSize({width, ClientHeight()});
}
void TMdiChildForm::SetClientHeight(int height) {
    ApplyClientSize({ClientWidth(), height});
}

bool TMdiChildForm::ShownNormal() const {
    return !(subWindow_->windowState() & kMinMax);
}

void TMdiChildForm::SetAutoSize(bool on) {
    autoSize_ = on;
    if (on) {
        Fit();
    } else {
        subWindow_->setMinimumSize(0, 0);
        subWindow_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
}

void TMdiChildForm::Activated() {
    Application::Guarded([this] { FormActivate(); });
}

// The client size of the window shown normal. A maximised or minimised
// window keeps the bounds the frame gave it and takes the size when restored.
void TMdiChildForm::ApplyClientSize(QSize size) {
    clientSize_ = size.expandedTo({0, 0});
    if (ShownNormal())
        ResizeToClient();
    UpdateCanvasSize();
    PlaceNew();
}

QSize TMdiChildForm::NormalOuterSize() const {
    const QMargins& frame = decoration_.frame;
    const QSize outer =
        clientSize_ + QSize(frame.left() + frame.right(), frame.top() + frame.bottom());
    return outer.expandedTo({decoration_.minimumWidth, 0});
}

// Sizes the sub-window so that this widget, its client area, gets the client
// size; a client narrower than the title bar needs keeps its width, at the
// left of the window. While auto-size is on the size is fixed: dragging a
// border has no effect.
void TMdiChildForm::ResizeToClient() {
    const QSize outer = NormalOuterSize();
    const QMargins& frame = decoration_.frame;
    const int strip = outer.width() - frame.left() - frame.right() - clientSize_.width();
    subWindow_->layout()->setContentsMargins(0, 0, strip, 0);
    subWindow_->setMinimumSize(0, 0);
    subWindow_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    subWindow_->resize(outer);
    if (autoSize_)
        subWindow_->setFixedSize(outer);
    resize(clientSize_);
}

void TMdiChildForm::PlaceNew() {
    if (!placing_)
        return;
    const QSize outer = ShownNormal() ? subWindow_->size() : NormalOuterSize();
    const QPoint at = frame_.PlaceNew(outer, decoration_.frame.top(), previousNew_);
    if (ShownNormal())
        subWindow_->move(at);
    else
        restorePlace_ = at;
}

// Maximised, the client fills the frame's client area; minimised, the window
// is the frame's bar: neither the strip nor the fixed size may stand in the way.
void TMdiChildForm::StateChanging() {
    changingState_ = true;
    subWindow_->layout()->setContentsMargins(0, 0, 0, 0);
    subWindow_->setMinimumSize(0, 0);
    subWindow_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}

// Restored, the window takes its client size again, and the place it was
// given while it was not shown normal.
void TMdiChildForm::StateChanged() {
    changingState_ = false;
    if (!ShownNormal())
        return;
    if (restorePlace_)
        subWindow_->move(*std::exchange(restorePlace_, std::nullopt));
    ApplyClientSize(clientSize_);
}

void TMdiChildForm::Fit() {
    if (fitting_)
        return;
    fitting_ = true;
    std::vector<QRect> bounds;
    std::vector<QWidget*> controls;
    for (QObject* object : canvas_->children()) {
        auto* control = qobject_cast<QWidget*>(object);
        if (control && !control->isHidden()) {
            controls.push_back(control);
            bounds.push_back(control->geometry());
        }
    }
    if (const auto fit = FitToControls(bounds)) {
        for (QWidget* control : controls)
            control->move(control->pos() + fit->shift);
        ApplyClientSize(fit->clientSize);
    }
    fitting_ = false;
}

void TMdiChildForm::UpdateCanvasSize() {
    QSize extent(0, 0);
    for (QObject* object : canvas_->children()) {
        auto* control = qobject_cast<QWidget*>(object);
        if (control && !control->isHidden())
            extent = extent.expandedTo(
                {control->x() + control->width(), control->y() + control->height()});
    }
    canvas_->resize(extent.expandedTo(viewport()->size()));
}

bool TMdiChildForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == canvas_ && event->type() == QEvent::ChildAdded) {
        if (auto* control = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child()))
            control->installEventFilter(this);
    } else if (watched != canvas_ && watched->parent() == canvas_) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            if (autoSize_)
                Fit();
            else
                UpdateCanvasSize();
            break;
        default:
            break;
        }
    }
    return QScrollArea::eventFilter(watched, event);
}

void TMdiChildForm::closeEvent(QCloseEvent* event) {
    TCloseAction action = TCloseAction::caMinimize;
    Application::Guarded([&] { FormClose(action); });
    switch (action) {
    case TCloseAction::caFree:
        closing_ = true;
        event->accept();
        break;
    case TCloseAction::caMinimize:
        event->ignore();
        subWindow_->showMinimized();
        break;
    case TCloseAction::caNone:
        event->ignore();
        break;
    }
}

// A border dragged by the user sets the client size; the frame's sizes of a
// maximised or minimised window do not.
void TMdiChildForm::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    if (!fitting_ && !changingState_ && ShownNormal())
        clientSize_ = size();
    UpdateCanvasSize();
}

TMdiFrame::TMdiFrame() : area_(new QMdiArea), central_(new QWidget) {
    auto* layout = new QVBoxLayout(central_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(area_);
    area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // When the active document window closes, the one beneath it, which the
    // user saw last, becomes active.
    area_->setActivationOrder(QMdiArea::StackingOrder);
    setCentralWidget(central_);
    // Ctrl+F4 closes the active document window, as its close box does.
    auto* closeActive = new QAction(this);
    closeActive->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F4));
    addAction(closeActive);
    connect(closeActive, &QAction::triggered, this, [this] {
        if (TMdiChildForm* child = ActiveMDIChild())
            child->Close();
    });
    connect(area_, &QMdiArea::subWindowActivated, this, [](QMdiSubWindow* window) {
        if (auto* child = window ? qobject_cast<TMdiChildForm*>(window->widget()) : nullptr)
            child->Activated();
    });
    focusedWindow_ = this;
    qApp->installEventFilter(this);
}

TMdiFrame::~TMdiFrame() {
    qApp->removeEventFilter(this);
}

void TMdiFrame::SetTopBar(QWidget* bar) {
    static_cast<QVBoxLayout*>(central_->layout())->insertWidget(0, bar);
}

void TMdiFrame::SetOuterBounds(const QRect& bounds) {
    move(bounds.topLeft());
    resize(bounds.size());
    pendingOuterBounds_ = bounds;
}

void TMdiFrame::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    const QRect outer = frameGeometry();
    const QRect inner = geometry();
    if (pendingOuterBounds_.isNull() || outer == inner)
        return;
    const QSize frame = outer.size() - inner.size();
    const QRect bounds = pendingOuterBounds_;
    pendingOuterBounds_ = QRect();
    move(bounds.topLeft());
    resize(bounds.size() - frame);
}

namespace {

// Top-level windows that take the focus: forms, dialogs and message boxes,
// not menus, tooltips or the document windows inside the frame.
bool IsFocusWindow(const QObject* object) {
    const auto* widget = qobject_cast<const QWidget*>(object);
    if (!widget || !widget->isWindow())
        return false;
    const Qt::WindowType type = widget->windowType();
    return type == Qt::Window || type == Qt::Dialog || type == Qt::Tool;
}

} // namespace

// The focus comes back to the frame from another window of the program in
// two ways: the user activates the frame while that window stays open, or
// the window that has the focus goes away. The second counts the moment the
// window is hidden, as the window system would hand the focus back, so that
// a command that closed a dialog and goes on (and may write the zoom box
// itself) runs after the refresh, not before it. Coming back from another
// program does not count.
bool TMdiFrame::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if ((type == QEvent::WindowActivate || type == QEvent::Hide) && IsFocusWindow(watched)) {
        auto* window = static_cast<QWidget*>(watched);
        if (type == QEvent::WindowActivate) {
            if (window == this && focusedWindow_ != this)
                FocusReturned();
            else if (window != this && window->isVisible())
                focusedWindow_ = window;
        } else if (window != this && window == focusedWindow_) {
            FocusReturned();
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TMdiFrame::FocusReturned() {
    focusedWindow_ = this;
    if (TMdiChildForm* child = ActiveMDIChild())
        child->Activated();
}

void TMdiFrame::Prune() const {
    std::erase_if(children_, [](const QPointer<TMdiChildForm>& c) { return c.isNull(); });
}

int TMdiFrame::MDIChildCount() const {
    Prune();
    return static_cast<int>(children_.size());
}

TMdiChildForm* TMdiFrame::MDIChildren(int index) const {
    Prune();
    return children_.at(static_cast<size_t>(index));
}

TMdiChildForm* TMdiFrame::ActiveMDIChild() const {
    QMdiSubWindow* window = area_->currentSubWindow();
    auto* child = window ? qobject_cast<TMdiChildForm*>(window->widget()) : nullptr;
    return child && !child->Closing() ? child : nullptr;
}

void TMdiFrame::AddChild(TMdiChildForm* child, QMdiSubWindow* window) {
    Prune();
    children_.emplace_back(child);
    area_->addSubWindow(window);
}

QPoint TMdiFrame::PlaceNew(QSize outerSize, int step, std::optional<QPoint> previous) {
    QPoint at = previous ? *previous + QPoint(step, step) : QPoint(0, 0);
    const QRect visible(QPoint(0, 0), area_->viewport()->size());
    if (!visible.contains(QRect(at, outerSize)))
        at = QPoint(0, 0);
    lastPlacedNew_ = at;
    return at;
}

void TMdiFrame::closeEvent(QCloseEvent* event) {
    if (!Application::Guarded([this] { FormClose(); })) {
        event->ignore();
        return;
    }
    event->accept();
    // The frame is the main window: closing it ends the program, whatever
    // other windows are still shown.
    QApplication::quit();
}
