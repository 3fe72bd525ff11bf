#pragma once

class QListView;

// Rows as a classic list box has them: each exactly one line of the list's font tall, and
// the list shortened to a whole number of rows, so no row ever shows cut in half. Run once
// the list has its font and its place.
void fitRowsToFont(QListView& list);
