#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QMainWindow window;
  window.setWindowTitle("Talmik 7");
  window.resize(1024, 700);
  window.show();
  return app.exec();
}
