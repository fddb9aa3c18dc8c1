#pragma once

// Position of a gauge's moving mark for a difference value: three scene
// units per unit of difference, truncated toward zero, held within +-75.
int labGaugePosition(float value);
