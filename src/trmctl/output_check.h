#pragma once

// Whether everything printed reached standard output. A full disk or a closed
// pipe is told once, on stderr, naming the stream; the command then fails.
bool standardOutputWritten();
