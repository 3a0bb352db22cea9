object F: TForm
  Width = 320
  Height = $F0
  object M: Tdbmeter
    Style = dsVertical
    Greens = -1
    Position = 2147483647
  end
  object S: TSonolog
    RecordingLevel = 5
    OnUpdateStatistics = SUpdate
  end
end
