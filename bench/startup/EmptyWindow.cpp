// The yardstick of bench-startup: a widgets program that shows one empty
// window and ends as soon as that window has been painted once.
#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <cstdlib>

namespace {
class EndAfterPaint : public QWidget {
protected:
    bool event(QEvent* e) override
    {
        const bool handled = QWidget::event(e);
        if (e->type() == QEvent::Paint)
            QTimer::singleShot(0, [] { std::_Exit(0); });
        return handled;
    }
};
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    EndAfterPaint window;
    window.resize(800, 600);
    window.show();
    return app.exec();
}
