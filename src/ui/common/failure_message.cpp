#include "ui/common/failure_message.h"

#include <QDir>
#include <cerrno>

namespace {

struct OperationText {
    quarnel::Operation operation;
    const char* what;     // what failed, before the file name
    const char* outcome;  // what became of the file
    const char* partly;   // when the write may have reached the file after all
};

constexpr OperationText operationTexts[] = {
    {quarnel::Operation::Read, "无法读取文件：", "文件未被改动。", "文件未被改动。"},
    {quarnel::Operation::Compact, "无法整理文件（去掉空行后写回）：", "文件未被改动。",
     "文件未被改动。"},
    {quarnel::Operation::Append, "无法把这条代码追加到文件：",
     "这条代码没有保存，文件未被改动；输入的内容仍在窗口中。",
     "这条代码可能已经保存到文件中。请重新启动本程序后查看；看到它之前不要再次添加，以免重复。"},
    {quarnel::Operation::Rewrite, "无法把删除结果写入文件：",
     "删除没有保存，文件保持原样；下次启动时被删除的代码仍会出现。",
     "删除结果只写入了一部分；完整的结果已保存在库文件旁，下次写入或启动时会补写完整。"},
    {quarnel::Operation::Change, "无法把修改写入文件：", "修改没有保存，文件和这一条都保持原样。",
     "修改只写入了一部分；完整的结果已保存在库文件旁，下次写入或启动时会补写完整。"},
    {quarnel::Operation::Encode, "无法保存到文件：", "文件未被改动。", "文件未被改动。"},
};

struct ErrnoText {
    int code;
    const char* text;
};

// The common causes in the user's words; the system's own reason follows in brackets.
constexpr ErrnoText errnoTexts[] = {
    {EACCES, "没有访问该文件的权限"},
    {EPERM, "没有访问该文件的权限"},
    {ENOENT, "文件不存在（可能已被移走或删除）"},
    {ENOSPC, "磁盘空间不足"},
    {EROFS, "磁盘是只读的"},
    {EBUSY, "文件正被其他程序占用"},
    {ETXTBSY, "文件正被其他程序占用"},
    {EISDIR, "这是一个文件夹，不是文件"},
    {EIO, "读写磁盘时出错"},
#ifdef EDQUOT  // POSIX; Windows' C library has no quota code
    {EDQUOT, "磁盘配额已用完"},
#endif
    {EFBIG, "文件太大"},
    {ENAMETOOLONG, "名字太长"},
    {ENOTDIR, "路径中有一段不是文件夹"},
#ifdef ELOOP
    {ELOOP, "符号链接太多或形成了循环"},
#endif
};

const OperationText& textsFor(quarnel::Operation operation) {
    for (const OperationText& texts : operationTexts) {
        if (texts.operation == operation) return texts;
    }
    return operationTexts[0];
}

QString reasonText(const quarnel::Error& error) {
    const QString system = QString::fromStdString(error.reason);
    for (const ErrnoText& known : errnoTexts) {
        if (known.code == error.code) {
            const QString text = QString::fromUtf8(known.text);
            return system.isEmpty() ? text
                                    : text + QStringLiteral("（") + system + QStringLiteral("）");
        }
    }
    return system.isEmpty() ? QStringLiteral("未知错误") : system;
}

QString foreignText(quarnel::Foreign kind) {
    switch (kind) {
        case quarnel::Foreign::Utf16:
            return QStringLiteral("这是一个UTF-16编码的文件，不是GBK编码的文本");
        case quarnel::Foreign::Utf32:
            return QStringLiteral("这是一个UTF-32编码的文件，不是GBK编码的文本");
        default:
            return QStringLiteral("文件中有大量空字节，看起来不是文本文件");
    }
}

// Unencodable text never gets here: the new-entry window names the character itself.
QString causeText(const quarnel::Error& error) {
    if (error.foreign != quarnel::Foreign::None) return foreignText(error.foreign);
    if (error.changedOutside) return QStringLiteral("文件在本程序运行期间被其他程序改动过");
    if (error.notKnown)
        return QStringLiteral("本程序之前读写这个文件时出错，已不能确定文件现在的内容（") +
               reasonText(error) + QStringLiteral("）");
    if (error.otherCopyWriting)
        return QStringLiteral("另一个正在运行的Quarnel正在写入这个文件，等待后仍未结束");
    if (!error.lockPath.empty())
        return QStringLiteral("无法取得写入锁（所有Quarnel写入前都要锁住它）：") +
               QDir::toNativeSeparators(QString::fromUtf8(error.lockPath)) + QStringLiteral("，") +
               reasonText(error);
    if (error.inFolder && (error.code == EACCES || error.code == EPERM))
        return QStringLiteral("没有在文件所在的文件夹中写入的权限");
    return reasonText(error);
}

QString composed(const quarnel::Error& error, const QString& outcome) {
    const QString path = QDir::toNativeSeparators(QString::fromUtf8(error.path));
    return QString::fromUtf8(textsFor(error.operation).what) + QStringLiteral("\r\n") + path +
           QStringLiteral("\r\n") + QStringLiteral("原因：") + causeText(error) +
           QStringLiteral("\r\n") + outcome;
}

}  // namespace

QString unsavedTidyMessage(const quarnel::Error& error) {
    const QString file = error.mayBeSaved
                             ? QStringLiteral(
                                   "整理结果只写入了一部分；完整的结果已保存在库文件旁，"
                                   "下次写入或启动时会补写完整。")
                             : QStringLiteral("文件未被改动。");
    return composed(error,
                    file + QStringLiteral("代码已全部读入：可以浏览和搜索，但删除无法保存。"));
}

QString interruptedWriteMessage(const quarnel::InterruptedWrite& found) {
    const auto native = [](const std::string& path) {
        return QDir::toNativeSeparators(QString::fromUtf8(path));
    };
    QString text = QStringLiteral("上次写入文件时程序被中断，写入没有完成：\r\n") +
                   native(found.library) + QStringLiteral("\r\n");
    if (found.finished) return text + QStringLiteral("已先把那次写入补写完整，然后才读写文件。");
    if (found.undone)
        return text + QStringLiteral("无法把那次写入补写完整，文件已恢复为那次写入之前的内容。");
    return text +
           QStringLiteral(
               "文件在那之后被改动过，所以保持现在的样子，没有补写。"
               "那次写入的内容（先是新内容，后是原内容）保存在：\r\n") +
           native(found.keptAside);
}

QString failureMessage(const quarnel::Error& error) {
    // Never "not saved" when the bytes may be in the file: a retry would save it twice.
    const OperationText& texts = textsFor(error.operation);
    if (error.notDurable)
        return composed(error, QStringLiteral("内容已写入文件，但系统没有确认它已存到磁盘上；"
                                              "断电时这次写入可能丢失。"));
    const QString outcome = QString::fromUtf8(error.mayBeSaved ? texts.partly : texts.outcome);
    QString text = composed(error, outcome);
    // What this run holds no longer matches the file: only a fresh start reads it again.
    if (error.changedOutside || error.notKnown)
        text += QStringLiteral("\r\n请重新启动本程序后再试一次。");
    return text;
}
