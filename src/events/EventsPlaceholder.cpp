// Replaced by the event model.
