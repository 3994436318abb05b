// HISTORY SEL and the history kinds of structural nodes and elements.
#pragma once

// Offers the kinds to the history command: once per process.
void RegisterSelHistories();
