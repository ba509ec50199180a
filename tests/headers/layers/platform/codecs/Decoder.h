#pragma once
// A codec header.
