// The star command: shows the settings dialog, then synthesises the star
// field that the settings describe and opens it in a new document window
// captioned "KALVIR-" and a running number.
#pragma once

class TDocumentFrame;
class TIMG;
struct SimulationState;

void StarCommand(TDocumentFrame& frame, TIMG& dialog, SimulationState& state);
