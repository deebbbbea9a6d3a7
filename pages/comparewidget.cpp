/*
 * Runs the compare page: four cells held by value, a pool of four GL views made once and lent to
 * cells by addItem, and the table m_views of what each cell shows, which setView can also fill.
 * relayout sizes and shows as many cells as the layout mode counts; clearViews empties the table
 * and hides everything. A press selects a cell; rotateRight and handleValueChanged act on the
 * selected view or, while linked, on every view in the table. resizeEvent keeps the overlay and
 * the link button in place.
 */
#include "comparewidget.h"
#include "ui_comparewidget.h"

#include "annotation/canvaswidget.h"
#include "views/openglwidget.h"

#include <QDebug>
#include <QPushButton>
#include <QResizeEvent>

CompareWidget::CompareWidget(QWidget* parent) : QWidget(parent), ui(new Ui::CompareWidget)
{
    ui->setupUi(this);
    initCells();
}

// The cells are members, destroyed after this body, and take their child views with them.
CompareWidget::~CompareWidget()
{
    // Views in a cell go with their cell; the others have no parent to delete them.
    for (OpenGLWidget* view : m_pool)
        if (view && !view->parent())
            delete view;
    delete ui;
}

// Each pool view's valueChanged reaches handleValueChanged, whether or not the view sits in a
// cell.
void CompareWidget::initCells()
{
    m_marginX = 100;
    m_marginY = 50;
    m_spacing = 5;
    m_layoutMode = CompareLayoutNone;
    for (int i = 0; i < 4; ++i) {
        m_cells[i].setParent(this);
        m_cells[i].hide();
        m_views[i] = nullptr;
        m_pool[i] = new OpenGLWidget(nullptr);
        m_pool[i]->hide();
        connect(m_pool[i], SIGNAL(valueChanged(float,float,float,float)), this,
                SLOT(handleValueChanged(float,float,float,float)));
    }

    m_syncButton = new QPushButton(QStringLiteral("不联动"), this);
    m_syncButton->setStyleSheet("QPushButton{border: 2px solid #8f8f91;border-radius: 6px;"
                                "background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1,"
                                " stop: 0 #f6f7faf0, stop: 1 #dadbde00);min-width: 80px;}");
    QFont font = m_syncButton->font();
    font.setFamily(QStringLiteral("微软雅黑"));
    font.setPixelSize(30);
    m_syncButton->setFont(font);
    m_syncButton->resize(100, 80);
    connect(m_syncButton, SIGNAL(clicked(bool)), this, SLOT(onSynBtn(bool)));

    // The overlay takes no mouse input, so presses fall through to the cells and views beneath it.
    m_overlay = new CanvasWidget(this);
    m_overlay->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_overlay->show();

    setBackgroundColor(QColor(60, 60, 60));
    connect(&m_cells[0], SIGNAL(press()), this, SLOT(cell1press()));
    connect(&m_cells[1], SIGNAL(press()), this, SLOT(cell2press()));
    connect(&m_cells[2], SIGNAL(press()), this, SLOT(cell3press()));
    connect(&m_cells[3], SIGNAL(press()), this, SLOT(cell4press()));
}

void CompareWidget::setBackgroundColor(const QColor& color)
{
    setStyleSheet(QString("background-color:rgb(%1, %2, %3);").arg(color.red()).arg(color.green()).arg(color.blue()));
}

void CompareWidget::setOwner(QWidget* owner)
{
    m_owner = owner;
}

void CompareWidget::setMarginX(int x)
{
    m_marginX = x;
}

void CompareWidget::setMarginY(int y)
{
    m_marginY = y;
}

void CompareWidget::setSpacing(int spacing)
{
    m_spacing = spacing;
}

// Any value but 0 or 4 counts as two cells: 3 becomes 2.
void CompareWidget::setLayoutMode(int mode)
{
    m_layoutMode = (mode == CompareLayoutNone || mode == CompareLayoutFour) ? mode : CompareLayoutTwo;
}

// Each cell gets half the room left by margins and spacing. A 1000 x 600 page with margins 100 and
// 50 and spacing 5 gives w 397 and h 247; cell 1 spans x 502 to 899. In two-cell mode both cells
// span y 50 to 550, otherwise row 1 starts at 302. A QRect made from two corners counts both, so
// its width is w + 1.
QRect CompareWidget::cellRect(int i) const
{
    const int W = width(), H = height();
    const int w = (W - 2 * m_marginX - m_spacing) / 2;
    const int h = (H - 2 * m_marginY - m_spacing) / 2;
    const int col = i % 2, row = i / 2;
    const int left = m_marginX + col * (m_spacing + w);
    const int right = left + w;
    int top = m_marginY, bottom = H - m_marginY;
    if (m_layoutMode != CompareLayoutTwo) {
        top = m_marginY + row * (m_spacing + h);
        bottom = top + h;
    }
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

void CompareWidget::setView(uint i, QWidget* view)
{
    if (i < 4)
        m_views[i] = view;
}

// Only the first m_layoutMode cells are shown; a view inside one sits 3 px in from each edge, 6 px
// smaller overall.
void CompareWidget::relayout()
{
    for (int i = 0; i < m_layoutMode && i < 4; ++i) {
        const QRect r = cellRect(i);
        m_cells[i].resize(r.width(), r.height());
        // A view its owner has taken back stays in the table until the page is cleared; it is no
        // longer the cell's to place (the page can still be laid out while it closes).
        if (m_views[i] && m_views[i]->parentWidget() == &m_cells[i]) {
            m_views[i]->resize(r.width() - 6, r.height() - 6);
            m_views[i]->move(3, 3);
        }
        m_cells[i].move(r.topLeft());
        m_cells[i].show();
    }
    for (int i = m_layoutMode; i < 4; ++i)
        m_cells[i].hide();
    ui->label->hide();
}

CellWidget* CompareWidget::cell(uint i)
{
    return i < 4 ? &m_cells[i] : nullptr;
}

int CompareWidget::viewCount() const
{
    int n = 0;
    for (QWidget* v : m_views)
        if (v)
            ++n;
    return n;
}

bool CompareWidget::hasView(QWidget* view) const
{
    for (QWidget* v : m_views)
        if (v == view)
            return true;
    return false;
}

bool CompareWidget::containsView(QWidget* view) const
{
    const int n = viewCount();
    for (int i = 0; i < n; ++i)
        if (m_views[i] == view)
            return true;
    return false;
}

// The first pool view containsView does not find in the table, or null when it finds all four.
OpenGLWidget* CompareWidget::freeView() const
{
    for (OpenGLWidget* v : m_pool)
        if (!containsView(v))
            return v;
    return nullptr;
}

// Only the view is placed; showing and sizing the cell is left to relayout. Nothing happens when
// freeView has no view to lend.
void CompareWidget::addItem(uint index, const QString& path)
{
    // Past the table there is no cell to put a picture in.
    if (index >= 4)
        return;
    OpenGLWidget* v = freeView();
    if (!v)
        return;
    const QRect r = cellRect(int(index));
    qDebug() << "addItem rc = " << r;
    v->setParent(&m_cells[index]);
    m_views[index] = v;
    v->resize(r.width() - 6, r.height() - 6);
    v->move(3, 3);
    // A reused view starts afresh: no turn, zoom or marks of its previous picture.
    v->resetView();
    v->setMouseMode(true);
    v->show();
    v->showPicture(path);
}

// Views stay children of their cells but are hidden and dropped from the table, so freeView can
// lend them again.
void CompareWidget::clearViews()
{
    m_layoutMode = CompareLayoutNone;
    for (int i = 0; i < 4; ++i) {
        m_cells[i].hide();
        m_views[i] = nullptr;
        m_pool[i]->hide();
    }
    ui->label->show();
}

// A nonzero on shows the overlay's curtain with mouse mode 0 and the given shape; zero hides it
// and sets mouse mode 1.
void CompareWidget::showCurtain(int on, int type)
{
    if (!m_overlay)
        return;
    if (on) {
        m_overlay->showCurtain(true);
        m_overlay->setMouseMode(0);
        m_overlay->setShapeType(type);
    } else {
        m_overlay->showCurtain(false);
        m_overlay->setMouseMode(1);
    }
}

void CompareWidget::setOverlayValue(int type, bool fill)
{
    if (!m_overlay)
        return;
    m_overlay->setShapeType(type);
    m_overlay->setFillMode(fill);
}

void CompareWidget::setMarkColor(float r, float g, float b)
{
    if (m_overlay)
        m_overlay->setMarkColor(r, g, b);
}

void CompareWidget::setMarkOpacity(float a)
{
    if (m_overlay)
        m_overlay->setMarkOpacity(a);
}

void CompareWidget::setPenWidth(int w)
{
    if (m_overlay)
        m_overlay->setPenWidth(w);
}

void CompareWidget::undoMark()
{
    if (m_overlay)
        m_overlay->undoMark();
}

void CompareWidget::clearMarks()
{
    if (m_overlay)
        m_overlay->clearMarks();
}

// While linked every view in the table turns; otherwise only the view of the first selected cell,
// and none when no such cell is selected.
void CompareWidget::rotateRight()
{
    if (m_linked) {
        for (QWidget* v : m_views)
            if (v)
                linkedView(v)->onRotate();
        return;
    }
    for (int i = 0; i < 4; ++i) {
        if (m_views[i] && m_cells[i].isSelected()) {
            linkedView(m_views[i])->onRotate();
            return;
        }
    }
}

// Only cells that hold a view get their border redrawn; n is 0 to 3, as the four press slots pass
// it.
void CompareWidget::selectCell(int n)
{
    // A press on an empty cell selects nothing and leaves the selection as it is.
    if (!m_views[n])
        return;
    for (int k = 0; k < 4; ++k)
        if (m_views[k])
            m_cells[k].setSelected(k == n);
}

void CompareWidget::cell1press()
{
    qDebug() << "CompareWidget::cell1press()";
    selectCell(0);
}

void CompareWidget::cell2press()
{
    qDebug() << "CompareWidget::cell2press()";
    selectCell(1);
}

void CompareWidget::cell3press()
{
    qDebug() << "CompareWidget::cell3press()";
    selectCell(2);
}

void CompareWidget::cell4press()
{
    qDebug() << "CompareWidget::cell4press()";
    selectCell(3);
}

// The checked state is ignored; each click flips m_linked and swaps the caption to match.
void CompareWidget::onSynBtn(bool)
{
    m_linked = !m_linked;
    m_syncButton->setText(m_linked ? QStringLiteral("联动") : QStringLiteral("不联动"));
}

// The view that sent the change is skipped, as it has already moved; every other view gets the
// same pan, angle and zoom.
void CompareWidget::handleValueChanged(float x, float y, float angle, float ratio)
{
    if (!m_linked)
        return;
    QObject* from = sender();
    for (QWidget* v : m_views)
        if (v && v != from)
            linkedView(v)->handleValueChanged(x, y, angle, ratio);
}

// A 1000 x 600 page puts a 100 x 80 link button at (450, 260), its centre.
void CompareWidget::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    if (m_overlay) {
        m_overlay->resize(e->size());
        m_overlay->move(0, 0);
    }
    if (m_syncButton)
        m_syncButton->move((width() - m_syncButton->width()) / 2, (height() - m_syncButton->height()) / 2);
}
