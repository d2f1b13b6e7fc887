// Replaced by the chart.
