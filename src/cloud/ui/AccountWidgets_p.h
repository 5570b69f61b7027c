/*
 * Makes widgets at fixed frames rather than through a layout; the parent widget owns what is made,
 * and callers place their texts and connections on the returned pointers.
 */
#pragma once
// Small builders the account windows share for their layouts.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

namespace AccountLayout {

inline QLabel *label(QWidget *parent, const QRect &frame, int points = 11)
{
    auto *l = new QLabel(parent);
    l->setGeometry(frame);
    QFont f = l->font();
    f.setPointSize(points);
    l->setFont(f);
    return l;
}

inline QLabel *titleLabel(QWidget *parent, const QRect &frame)
{
    QLabel *l = label(parent, frame, 16);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

// A framed background with its field inside.
inline QLineEdit *field(QWidget *parent, const QRect &frame, QWidget **back, bool password)
{
    *back = new QWidget(parent);
    (*back)->setGeometry(frame);
    // The field is a sibling made after the background, so it lies on top. A frame of 300 by 36
    // leaves it 280 by 26.
    auto *f = new QLineEdit(parent);
    f->setGeometry(frame.adjusted(10, 5, -10, -5));
    if (password)
        f->setEchoMode(QLineEdit::Password);
    return f;
}

inline QPushButton *closeButton(QWidget *parent)
{
    auto *b = new QPushButton(QStringLiteral("\u2715"), parent);
    // Placed for a window 380 wide: 345 + 26 = 371, which leaves 9 at the right edge.
    b->setGeometry(345, 12, 26, 26);
    b->setFlat(true);
    b->setStyleSheet(QStringLiteral("QPushButton { border: none; color: rgb(120, 120, 120); font-size: 16px; }"));
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

} // namespace AccountLayout
