#pragma once
// Mentions QImage only in a comment.

class QImage;

class QWidget;
void Move(int x, int y); // a QPoint would do
double Distance(const struct QPointF& a);
