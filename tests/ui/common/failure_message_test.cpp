// The failure messages name the file and the cause that was really met: the lock, not the
// library, when the lock could not be had; this run's own failed read, not another program;
// where an interrupted write's bytes were kept.
#include "ui/common/failure_message.h"

#include <gtest/gtest.h>
#include <QStringList>

#include <cerrno>

namespace {

// The common start of the rows below: a failed rewrite of one library, with no cause yet. Each row
// sets only the fields that should choose its wording.
quarnel::Error rewriteError() {
    quarnel::Error error;
    error.operation = quarnel::Operation::Rewrite;
    error.path = "/lib/代码.txt";
    return error;
}

// `says` lists parts the message must hold and `never` parts that would blame the wrong cause or
// deny a save. The library's path is expected in every row, even where the lock is at fault.
TEST(FailureMessage, eachNamesTheCauseReallyMet) {
    const struct {
        const char* row;
        quarnel::Error error;
        QStringList says, never;
    } rows[] = {
        {"lock is a folder",
         [] {
             quarnel::Error e = rewriteError();
             e.code = EISDIR;
             e.reason = "Is a directory";
             // A lock path in the error is what moves the blame from the library to the lock.
             e.lockPath = "/lib/.代码.txt.lock";
             return e;
         }(),
         {QStringLiteral("/lib/.代码.txt.lock"), QStringLiteral("无法取得写入锁"),
          QStringLiteral("删除没有保存")},
         {}},
        {"own read failed earlier",
         [] {
             quarnel::Error e = rewriteError();
             e.code = EIO;
             e.reason = "Input/output error";
             // Marks the file's state as unknown after this run's own read error, so the text asks
             // for a restart and must not speak of changes by another program.
             e.notKnown = true;
             return e;
         }(),
         {QStringLiteral("本程序之前读写这个文件时出错"), QStringLiteral("读写磁盘时出错"),
          QStringLiteral("请重新启动")},
         {QStringLiteral("被其他程序改动过")}},
        {"not confirmed on the disk",
         [] {
             quarnel::Error e = rewriteError();
             e.code = EIO;
             // The bytes did reach the file and only their survival of a power cut is in doubt, so
             // both "not saved" and "partly written" would be false.
             e.mayBeSaved = true;
             e.notDurable = true;
             return e;
         }(),
         {QStringLiteral("内容已写入文件"), QStringLiteral("断电")},
         {QStringLiteral("没有保存"), QStringLiteral("只写入了一部分")}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.row);
        const QString text = failureMessage(r.error);
        EXPECT_TRUE(text.contains(QStringLiteral("/lib/代码.txt"))) << text.toStdString();
        for (const QString& part : r.says) EXPECT_TRUE(text.contains(part)) << text.toStdString();
        for (const QString& part : r.never) EXPECT_FALSE(text.contains(part)) << text.toStdString();
    }
}

// The two outcomes of an interrupted write need different texts: one where the bytes were set
// aside and the library left as it is, so the message must give the path of the kept file, and one
// where the write was completed.
TEST(FailureMessage, interruptedWrite_saysWhatTheStartDid) {
    quarnel::InterruptedWrite kept;
    kept.library = "/lib/代码.txt";
    kept.keptAside = "/lib/代码.txt.unfinished-write-1";
    const QString keptText = interruptedWriteMessage(kept);
    EXPECT_TRUE(keptText.contains(QStringLiteral("/lib/代码.txt.unfinished-write-1")));
    EXPECT_TRUE(keptText.contains(QStringLiteral("保持现在的样子")));
    quarnel::InterruptedWrite finished;
    finished.finished = true;
    finished.library = "/lib/代码.txt";
    EXPECT_TRUE(interruptedWriteMessage(finished).contains(QStringLiteral("补写完整")));
}

}  // namespace
