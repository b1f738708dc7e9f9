#pragma once
struct P {};
