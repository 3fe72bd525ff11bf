// The floor of launch_32k, with Qt alone: what a user waits for at the start, shown the plain
// way. The same name dialog in the same faces; the library mapped as the program maps it; then
// a window of the main window's size with the controls a user sees there (the same captions,
// faces and places) and a QListView of uniform rows over a model that decodes a title when the
// view asks for it. Where each title lies comes for free in NAME.rows beside the library (each
// title's offset and length after its marker, two 32-bit numbers, written by the bench before
// the clock starts): the pass that finds them is counted as the open floor, as at a million.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractListModel>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "library/cp936.h"
#include "platform/qt_dialogs.h"
#include "ui/common/font_substitutes.h"
#include "ui/common/twips.h"

namespace {

class Titles : public QAbstractListModel {
  public:
    Titles(std::string_view bytes, QByteArray rows) : m_bytes(bytes), m_rows(std::move(rows)) {}
    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(m_rows.size() / sizeof(Row));
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole || !index.isValid()) return {};
        Row row;
        std::memcpy(&row, m_rows.constData() + index.row() * sizeof(Row), sizeof row);
        const std::string_view title = m_bytes.substr(row.offset, row.length);
        QString text(static_cast<qsizetype>(title.size()), Qt::Uninitialized);
        auto* first = reinterpret_cast<char16_t*>(text.data());
        text.truncate(quarnel::cp936::decodeTo(title, first) - first);
        return text;
    }

  private:
    struct Row {
        std::uint32_t offset;
        std::uint32_t length;
    };
    std::string_view m_bytes;
    QByteArray m_rows;
};

}  // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    installProgramFonts();
    platform::QtDialogs dialogs;
    const QString name =
        dialogs.inputText(QStringLiteral("请将txt文本移到本程序的相同目录下\r\n请填写该文件名称："),
                          QStringLiteral("提示"), QStringLiteral("代码记录文档"));
    if (name.isEmpty()) return 0;
    const QString stem = QApplication::applicationDirPath() + QLatin1Char('/') + name;
    const int fd =
        ::open((stem + QStringLiteral(".txt")).toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_size == 0) return 1;
    const auto size = static_cast<std::size_t>(st.st_size);
    void* bytes = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    ::close(fd);
    QFile rows(stem + QStringLiteral(".rows"));
    if (bytes == MAP_FAILED || !rows.open(QIODevice::ReadOnly)) return 1;
    Titles titles({static_cast<const char*>(bytes), size}, rows.readAll());

    QWidget window;
    window.setWindowTitle(QStringLiteral("Quarnel"));
    window.setFixedSize(878, 524);
    (new QPushButton(QStringLiteral("更多"), &window))->setGeometry(twips(11760, 2040, 1095, 735));
    (new QPushButton(QStringLiteral("查找"), &window))->setGeometry(twips(10320, 2040, 1095, 735));
    auto* search = new QPlainTextEdit(QStringLiteral("输入标题查找\n"), &window);
    search->setGeometry(twips(7200, 1920, 2775, 975));
    const struct {
        const char* caption;
        QRect place;
    } labels[] = {
        {"查找：", twips(7200, 1680, 735, 255)},
        {"v" QUARNEL_VERSION "    byVelmora", twips(10560, 7680, 2535, 255)},
        {"内容：", twips(240, 3000, 735, 255)},
        {"目录：", twips(240, 1440, 735, 255)},
    };
    for (const auto& label : labels)
        (new QLabel(QString::fromUtf8(label.caption), &window))->setGeometry(label.place);
    auto* list = new QListView(&window);
    list->setGeometry(twips(240, 1680, 6735, 1260));
    list->setFont(songti(12));
    list->setUniformItemSizes(true);
    list->setModel(&titles);
    window.show();
    return application.exec();
}
