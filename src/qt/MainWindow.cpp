/*
 * Builds the main window from the App's form model and keeps the two in step. Each page, group and
 * panel comes from a builder, is entered in widgets_ under its model name, and is tied to its
 * model by a bindCommon callback that reacts to the changed property. The constructor sets the
 * font first and builds the layout. It then takes the minimum size from that layout and hooks the
 * function keys and the App's window callbacks; the destructor undoes those hooks and deletes the
 * small windows. An application-wide event filter gates tooltips, places the log viewer, and
 * passes user closes and deactivations of small windows back to their models.
 */
#include "qt/MainWindow.h"

#include "qt/AppIcon.h"
#include "qt/Binder.h"
#include "qt/QtColour.h"
#include "shell/App.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QShortcut>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace korvane::qt {

using form::Prop;

MainWindow::MainWindow(shell::App& app, QWidget* parent) : QWidget(parent), app_(app) {
    auto& f = app_.form;
    setObjectName("TFm");
    setWindowIcon(appIcon());
    // The font is set before any child is built, so every widget made below inherits it;
    // bindWindow copies it onto each small window as well.
    applyFont();
    // A zero maximum in either direction leaves the window without an upper size limit.
    if (f.maxWidth() > 0 && f.maxHeight() > 0) setMaximumSize(f.maxWidth(), f.maxHeight());
    resize(f.width(), f.height());

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(3, 2, 3, 2);
    outer->setSpacing(2);
    outer->addWidget(buildStatusBar());
    outer->addWidget(buildHeader());

    auto* middle = new QHBoxLayout;
    middle->setSpacing(3);
    pages_ = new QTabWidget(this);
    pages_->setObjectName("MainPage");
    pages_->addTab(buildStandardPage(), "Standard");
    pages_->addTab(buildSmartPage(), "SMART");
    pages_->addTab(buildTestsPage(), "Tests");
    pages_->addTab(buildAdvancedPage(), "Advanced");
    pages_->addTab(buildSetupPage(), "Setup");
    // Model to view: on ItemIndex or Content the tab widget is moved to the model's active index.
    bindCommon(pages_, f.MainPage, [this, &f](Prop p) {
        if (p == Prop::ItemIndex || p == Prop::Content) pages_->setCurrentIndex(f.MainPage.activeIndex());
    });
    // View to model: a tab picked in the widget is written back to the model, marked as coming
    // from the user.
    connect(pages_, &QTabWidget::currentChanged, this,
            [&f](int i) { f.MainPage.setActiveIndex(i, form::Origin::User); });
    middle->addWidget(pages_, 1);
    middle->addWidget(buildCommandColumn());
    // Extra height goes to the pages (the map and the graph) and to the event log, 3 to 1.
    outer->addLayout(middle, 3);
    outer->addWidget(buildRegisterPanel());
    outer->addWidget(buildLogPanel(), 1);
    buildSmallWindows();
    // The smallest size is the one at which every page still lays out whole, never below the
    // designed minimum.
    setMinimumSize(outer->minimumSize().expandedTo(QSize(f.minWidth(), f.minHeight())));

    // The caption, and the window's own visibility.
    bindCommon(this, f, [this, &f](Prop p) {
        if (p == Prop::Caption || p == Prop::Content) setWindowTitle(qs(f.caption()));
        if (p == Prop::Position || p == Prop::Content) move(f.left(), f.top()); // where it was left
    });

    // F1 ... F9, while start-up left the keyboard on.
    for (int n = 1; n <= 9; ++n) {
        // Qt's function-key codes are consecutive, so n = 3 gives Key_F3 and functionKey(3); the
        // keyboard flag is read each time the key fires, not when the shortcut is made.
        auto* key = new QShortcut(QKeySequence(Qt::Key_F1 + (n - 1)), this);
        key->setContext(Qt::WindowShortcut);
        connect(key, &QShortcut::activated, this, [this, n] {
            if (app_.startUp.keyboardEnabled) app_.windowActions.functionKey(n);
        });
    }
    // The App reaches this window only through these two callbacks; the destructor sets them back
    // to nullptr so they are never called on a destroyed window.
    app_.windowActions.onGroupStyle = [this](bool classic) { applyGroupStyle(classic); };
    app_.windowActions.onTaskbarPicture = [this] { setWindowIcon(appIcon(app_.form.AppIcon.picture() == "busy")); };
    // The frames start out matching the saved state of the "Classic group style" box.
    applyGroupStyle(f.setup.presets.ClassicStyleChk.checked());
    qApp->installEventFilter(this); // hints follow the "Hints" box
}

MainWindow::~MainWindow() {
    qApp->removeEventFilter(this);
    app_.windowActions.onGroupStyle = nullptr;
    app_.windowActions.onTaskbarPicture = nullptr;
    // Every window recorded by bindWindow is deleted here, after the callbacks that could touch it
    // are cleared.
    for (QWidget* w : smallWindows_) delete w;
}

QWidget* MainWindow::widget(const std::string& name) const {
    auto it = widgets_.find(name);
    return it == widgets_.end() ? nullptr : it->second;
}

QWidget* MainWindow::make(form::Control& c, QWidget* parent) {
    QWidget* w = createWidget(c, parent);
    // A second control with the same name replaces the first in the lookup, though both widgets
    // stay in their layouts.
    widgets_[c.name()] = w;
    return w;
}

QGroupBox* MainWindow::group(form::Group& g, QWidget* parent, bool classic) {
    auto* box = new QGroupBox(groupTitle(g.caption()), parent);
    bindCommon(box, g, [box, &g](Prop p) {
        if (p == Prop::Caption || p == Prop::Content) box->setTitle(groupTitle(g.caption()));
        // A default colour leaves the palette untouched, so the box keeps the style's own
        // background.
        if ((p == Prop::Colour || p == Prop::Content) && !isDefault(g.colour())) {
            box->setAutoFillBackground(true);
            QPalette pal = box->palette();
            pal.setColor(QPalette::Window, toQColor(g.colour()));
            box->setPalette(pal);
        }
    });
    widgets_[g.name()] = box;
    // Only classic groups are collected, so applyGroupStyle leaves the setup page's groups, built
    // with classic false, as they are.
    if (classic) classicGroups_.push_back(box);
    return box;
}

QWidget* MainWindow::panel(form::Control& c, QWidget* parent) {
    auto* w = new QWidget(parent);
    bindCommon(w, c, [w, &c](Prop p) {
        if ((p == Prop::Colour || p == Prop::Content) && !isDefault(c.colour())) {
            w->setAutoFillBackground(true);
            QPalette pal = w->palette();
            pal.setColor(QPalette::Window, toQColor(c.colour()));
            // On a dark fill the text is switched to white so it stays readable.
            if (isDark(c.colour())) pal.setColor(QPalette::WindowText, Qt::white);
            w->setPalette(pal);
        }
    });
    widgets_[c.name()] = w;
    return w;
}

void MainWindow::row(QBoxLayout* layout, QWidget* parent, std::initializer_list<form::Control*> controls,
                     bool stretch) {
    auto* line = new QHBoxLayout;
    line->setSpacing(4);
    for (form::Control* c : controls) line->addWidget(make(*c, parent));
    // With stretch the controls pack to the left and the spare width collects after them.
    if (stretch) line->addStretch(1);
    layout->addLayout(line);
}

void MainWindow::column(QBoxLayout* layout, QWidget* parent, std::initializer_list<form::Control*> controls) {
    for (form::Control* c : controls) layout->addWidget(make(*c, parent));
}

void MainWindow::applyFont() {
    // Tahoma where it is installed, else the closest narrow sans face; bold, 13 pixels.
    bool tahoma = QFontDatabase::families().contains("Tahoma");
    QFont font(tahoma ? "Tahoma" : "DejaVu Sans");
    if (!tahoma) font.setStretch(QFont::Condensed); // DejaVu's condensed face is nearest Tahoma's width
    font.setStyleHint(QFont::SansSerif);
    font.setBold(true);
    font.setPixelSize(13);
    setFont(font);
}

void MainWindow::applyGroupStyle(bool classic) {
    // Classic style draws the full frame; otherwise the box is drawn flat.
    for (QGroupBox* box : classicGroups_) box->setFlat(!classic);
}

void MainWindow::bindWindow(form::Window& model, QWidget* window) {
    window->setWindowTitle(qs(model.caption()));
    window->setFont(font());
    // A zero width or height in the model keeps the window's own size.
    if (model.width() > 0 && model.height() > 0) window->resize(model.width(), model.height());
    window->move(model.left(), model.top());
    smallWindows_.push_back(window);
    bindCommon(window, model, [window, &model](Prop p) {
        if (p == Prop::Caption || p == Prop::Content) window->setWindowTitle(qs(model.caption()));
        // Unlike the caption, the position is applied only on a Position change, not on Content.
        if (p == Prop::Position) window->move(model.left(), model.top());
        // A window that becomes visible is also raised over the others.
        if (p == Prop::Visible && model.visible()) window->raise();
    });
    window->installEventFilter(this);
}

bool MainWindow::eventFilter(QObject* o, QEvent* e) {
    // Returning true swallows the tooltip event, so no hint shows while the Hints box is clear;
    // with the filter on the whole application this covers every widget.
    if (e->type() == QEvent::ToolTip && !app_.form.header.HintsChk.checked()) return true;
    if (e->type() == QEvent::Show && o == logViewer_) placeOverWindow(logViewer_); // before it maps
    // Escape in any widget inside the log viewer closes the event log through its model, and the
    // key is consumed.
    if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape && o->isWidgetType() &&
        static_cast<QWidget*>(o)->window() == logViewer_ && app_.form.eventlog.visible()) {
        app_.form.eventlog.close();
        return true;
    }
    // The buffer viewer's window is recognised by its object name; losing activation is passed to
    // its model.
    if (e->type() == QEvent::WindowDeactivate && o->objectName() == qs(app_.form.viewBuffer.name()))
        app_.form.viewBuffer.deactivate();
    if (e->type() == QEvent::Close) {
        // A small window closed by its frame: the model hears of it.
        for (QWidget* w : smallWindows_)
            if (w == o) {
                // The closed window is matched to its model by object name, and a model already
                // hidden is not closed again. The event is still passed on afterwards, so the
                // window itself closes.
                for (form::Window* m : {static_cast<form::Window*>(&app_.form.registryMonitor),
                                        static_cast<form::Window*>(&app_.form.writeWarn),
                                        static_cast<form::Window*>(&app_.form.help),
                                        static_cast<form::Window*>(&app_.form.viewBuffer),
                                        static_cast<form::Window*>(&app_.form.eventlog)})
                    if (qs(m->name()) == w->objectName() && m->visible()) m->close();
            }
    }
    return QWidget::eventFilter(o, e);
}

void MainWindow::closeEvent(QCloseEvent* e) {
    // x() and y() give the frame's corner, so the window reopens where it stood.
    app_.form.moveTo(x(), y()); // saved where it stands now, frame included
    app_.startUp.onClose();
    app_.startUp.onDestroy();
    // Small windows are only hidden here; the destructor deletes them.
    for (QWidget* w : smallWindows_) w->hide();
    e->accept();
}

void MainWindow::changeEvent(QEvent* e) {
    if (e->type() == QEvent::WindowStateChange) {
        if (isMinimized())
            app_.startUp.onMinimize();
        else {
            app_.startUp.onRestore();
            // Restoring puts back the plain icon, replacing a busy one set through
            // onTaskbarPicture.
            setWindowIcon(appIcon());
        }
    }
    QWidget::changeEvent(e);
}

void MainWindow::placeOverWindow(QWidget* window) const {
    // A window not shown yet has no frame of its own: it is taken to have the main window's.
    const QRect outer = frameGeometry(), inner = geometry();
    const QSize frame(outer.width() - inner.width(), outer.height() - inner.height());
    const QSize size = window->size() + frame;
    const QRect area = screen() ? screen()->availableGeometry() : outer;
    QPoint at = outer.center() - QPoint(size.width() / 2, size.height() / 2);
    // The upper bound never drops below the area's edge, so a window larger than the area is
    // pinned at its left or top. Example: frame 800x600 at (100,50) with client 790x570 gives a
    // 10x30 frame. A 400x300 window then counts as 410x330, centred at (499-205, 349-165) =
    // (294,184); on a 1920-wide area x stays 294, below 1920-410 = 1510.
    at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() + 1 - size.width())));
    at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() + 1 - size.height())));
    window->move(at);
}

bool MainWindow::savePage(int index, const QString& file) {
    app_.form.MainPage.setActiveIndex(index);
    // The tab switch reaches the widget through the model's binding. Running pending events first
    // lets the new page lay out before grab renders the whole window.
    QApplication::processEvents();
    return grab().save(file, "PNG");
}

} // namespace korvane::qt
