// Refusals the operator must see without a box in the way: a set.ini value the
// program will not use, a journal it cannot write. Each cause is shown once in a
// run, through the sink the main window installs (its status bar). GUI thread only.
#pragma once

#include <QString>

#include <functional>

// Shows `text` through the installed sink unless `cause` was shown before in this
// run. True when it was shown now. Logging stays with the caller.
bool noticeOnce(const QString& cause, const QString& text);

// The main window installs its status bar here; an empty function keeps notices
// unseen (but still counted as shown).
void setOperatorNoticeSink(std::function<void(const QString& text)> sink);
// Forgets which causes were shown (tests run many "runs" in one process).
void forgetOperatorNotices();
