#pragma once

// Shows the firmware update's progress and error lines in the update pop-up: the
// status box always has room for seven lines at its font, and keeps the newest
// seven in view; a failure also fills the progress slide red.
void showUpdateLinesIn(int panel, int statusBox, int progressSlide);
