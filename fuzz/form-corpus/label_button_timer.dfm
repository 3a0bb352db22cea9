object Panel: TForm
  Left = 0
  Top = 0
  Width = 200
  Height = 80
  object Level: TLabel
    Left = 8
    Top = 8
    Width = 60
    Height = 20
    Alignment = taRightJustify
    AutoSize = False
    Caption = 'Level'
    Color = clWindow
    Font.Color = clNavy
    Font.Size = 12
    Font.Height = -16
    Font.Name = 'DejaVu Sans'
    Transparent = True
  end
  object Start: TButton
    Left = 8
    Top = 40
    Width = 75
    Height = 25
    Cancel = True
    Caption = 'Start'
    Default = True
    Font.Name = 'Tahoma'
    TabStop = False
  end
  object Tick: TTimer
    Enabled = False
    Interval = 250
  end
end
