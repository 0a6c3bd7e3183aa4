/*
 * Wraps the station list in a margin and, when DockAbove is called, puts itself over another
 * widget in a new vertical splitter; until then Splitter() returns null.
 */
#include "app/ui/TisListBar.h"

#include <QSplitter>
#include <QVBoxLayout>

#include "app/ui/TisListCtrl.h"

CTisListBar::CTisListBar(QWidget* parent) : QWidget(parent), m_pList(new CTisListCtrl(this))
{
    setObjectName(QStringLiteral("ListBar"));
    setMinimumHeight(kMinHeight);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(kEdge, kEdge, kEdge, kEdge);
    box->addWidget(m_pList);
    setFocusProxy(m_pList);
}

QSplitter* CTisListBar::DockAbove(QWidget* below, QWidget* parent)
{
    m_pSplitter = new QSplitter(Qt::Vertical, parent);
    m_pSplitter->setObjectName(QStringLiteral("ListBarSplitter"));
    m_pSplitter->setChildrenCollapsible(false);
    m_pSplitter->setHandleWidth(kSplitter);
    m_pSplitter->setOpaqueResize(false);  // the drag shows an outline, the bar follows on release
    // Added first, the bar is index 0 for the stretch factors and sizes below, so extra window
    // height goes to the lower widget.
    m_pSplitter->addWidget(this);
    m_pSplitter->addWidget(below);
    m_pSplitter->setStretchFactor(0, 0);
    m_pSplitter->setStretchFactor(1, 1);
    m_pSplitter->setSizes({kInitialHeight, 10000});
    return m_pSplitter;
}
